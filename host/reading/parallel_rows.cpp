#include "parallel_rows.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "threads.h"

namespace fpi_host {
namespace {

// Blocks read and not yet joined, a worker: enough to keep every worker
// busy while the joining catches up, few enough to cost nothing.
constexpr std::size_t kBlocksInFlightPerWorker = 2;

struct Block {
  std::size_t index = 0;
  std::string owned;      // the bytes read
  std::string_view text;  // whole lines; at the end of the input the last may lack its '\n'
  TableRows rows;         // the block's rows, once read
  std::size_t lines = 0;  // counted while reading them
  bool good = true;
};

// Blocks read from a stream, a line cut by a block's end carried to the next.
class ReadBlocks {
 public:
  ReadBlocks(std::FILE* file, std::string carried, std::string name, std::size_t block_size,
             std::uint64_t bytes_read, const ReadProgress& progress)
      : file_(file),
        carried_(std::move(carried)),
        name_(std::move(name)),
        block_size_(block_size),
        bytes_read_(bytes_read),
        progress_(progress) {}

  // The next block into `block`, false once the input has ended (the block
  // then holding what is left of it) or failed, `failure` saying how. A
  // line longer than a block makes the block as long as the line.
  bool Next(Block& block) {
    std::string& text = block.owned;
    text = std::move(carried_);
    carried_.clear();
    while (true) {
      const std::size_t kept = text.size();
      text.resize(kept + block_size_);
      errno = 0;
      const std::size_t count = std::fread(&text[kept], 1, block_size_, file_);
      text.resize(kept + count);
      block.text = text;
      if (count == 0) {
        if (std::ferror(file_) != 0) failure = Unreadable(name_, errno);
        return false;
      }
      bytes_read_ += count;
      if (progress_) progress_(bytes_read_);
      // Only the bytes read now can hold a line end: the ones before hold none.
      const std::size_t line_end = text.find_last_of('\n');
      if (line_end != std::string::npos && line_end >= kept) {
        carried_.assign(text, line_end + 1, std::string::npos);
        text.resize(line_end + 1);
        block.text = text;
        return true;
      }
    }
  }
  ReadOutcome failure;

 private:
  std::FILE* file_;
  std::string carried_;
  std::string name_;
  std::size_t block_size_;
  std::uint64_t bytes_read_;
  const ReadProgress& progress_;
};

// What the threads share, under `mutex_`. Thread 0 takes blocks from the
// source and joins the rows read of them; the others read rows.
class Pipeline {
 public:
  Pipeline(ReadBlocks& source, TableReader& reader, std::size_t workers)
      : source_(source),
        reader_(reader),
        most_in_flight_(kBlocksInFlightPerWorker * workers),
        line_(reader.LineNumber()) {}

  void Run(int thread) {
    try {
      if (thread == 0) {
        Feed();
      } else {
        Work();
      }
    } catch (const std::bad_alloc&) {
      Stop(true);
    } catch (const std::length_error&) {
      Stop(true);
    }
  }

  bool OutOfMemory() const { return out_of_memory_; }
  ReadOutcome Outcome() {
    return source_.failure.status != ReadStatus::kOk ? source_.failure : outcome_;
  }

 private:
  void Feed();
  void Work();
  // A block to fill, one joined before where there is one: its buffers
  // keep their room, so that reading costs no new memory past the first
  // blocks.
  std::unique_ptr<Block> TakeSpareBlock() {
    if (spare_.empty()) {
      auto block = std::make_unique<Block>();
      block->rows = reader_.NewRows();
      return block;
    }
    std::unique_ptr<Block> block = std::move(spare_.back());
    spare_.pop_back();
    block->rows.Clear();
    block->lines = 0;
    block->good = true;
    return block;
  }
  void JoinReadBlocks();
  bool Joinable() const { return read_.count(next_to_join_) != 0; }
  void Stop(bool out_of_memory) {
    const Locked locked(mutex_);
    stopped_ = true;
    out_of_memory_ = out_of_memory_ || out_of_memory;
    changed_.NotifyAll();
  }

  ReadBlocks& source_;
  TableReader& reader_;
  const std::size_t most_in_flight_;
  std::size_t line_;  // the last line joined
  ReadOutcome outcome_;
  std::vector<std::unique_ptr<Block>> spare_;  // joined, to be filled again; the feeder's

  Mutex mutex_;
  Condition changed_;
  std::deque<std::unique_ptr<Block>> to_read_;
  std::map<std::size_t, std::unique_ptr<Block>> read_;
  std::size_t in_flight_ = 0;  // handed on and not yet joined
  std::size_t next_to_join_ = 0;
  bool input_ended_ = false;
  bool stopped_ = false;
  bool out_of_memory_ = false;
};

void Pipeline::Feed() {
  for (std::size_t index = 0; !input_ended_; ++index) {
    {
      const Locked locked(mutex_);
      changed_.WaitUntil(mutex_,
                         [&] { return stopped_ || in_flight_ < most_in_flight_ || Joinable(); });
      if (stopped_) return;
    }
    JoinReadBlocks();
    std::unique_ptr<Block> block = TakeSpareBlock();
    block->index = index;
    const bool more = source_.Next(*block);
    const Locked locked(mutex_);
    if (stopped_ || source_.failure.status != ReadStatus::kOk) {
      stopped_ = true;
      changed_.NotifyAll();
      return;
    }
    ++in_flight_;
    to_read_.push_back(std::move(block));
    input_ended_ = !more;
    changed_.NotifyAll();
  }
  while (true) {
    {
      const Locked locked(mutex_);
      changed_.WaitUntil(mutex_, [&] { return stopped_ || in_flight_ == 0 || Joinable(); });
      if (stopped_ || in_flight_ == 0) return;
    }
    JoinReadBlocks();
  }
}

void Pipeline::Work() {
  while (true) {
    std::unique_ptr<Block> block;
    {
      const Locked locked(mutex_);
      changed_.WaitUntil(mutex_, [&] { return stopped_ || !to_read_.empty() || input_ended_; });
      if (stopped_ || to_read_.empty()) return;
      block = std::move(to_read_.front());
      to_read_.pop_front();
    }
    block->good = block->rows.ReadLines(block->text, block->lines);
    const Locked locked(mutex_);
    read_[block->index] = std::move(block);
    changed_.NotifyAll();
  }
}

// Joins the blocks read so far, in the input's order, to the table. A block
// that held a fault is read again where it stands in the input, for the
// fault's true line number.
void Pipeline::JoinReadBlocks() {
  while (true) {
    std::unique_ptr<Block> block;
    {
      const Locked locked(mutex_);
      const auto next = read_.find(next_to_join_);
      if (stopped_ || next == read_.end()) return;
      block = std::move(next->second);
      read_.erase(next);
    }
    if (!block->good) {
      TableRows again = reader_.NewRows();
      std::size_t line = line_;
      again.ReadLines(block->text, line);
      outcome_ = again.Fault();
      Stop(false);
      return;
    }
    reader_.JoinRows(block->rows);
    line_ += block->lines;
    spare_.push_back(std::move(block));
    const Locked locked(mutex_);
    --in_flight_;
    ++next_to_join_;
    changed_.NotifyAll();
  }
}

}  // namespace

ReadOutcome ReadRowsOnThreads(std::FILE* file, std::string carried, TableReader& reader,
                              std::size_t workers, std::size_t block_size, std::uint64_t bytes_read,
                              const ReadProgress& progress) {
  ReadBlocks source(file, std::move(carried), reader.Name(), std::max<std::size_t>(block_size, 1),
                    bytes_read, progress);
  Pipeline pipeline(source, reader, workers);
  RunOnThreads(static_cast<int>(workers) + 1, [&](int thread) { pipeline.Run(thread); });
  if (pipeline.OutOfMemory()) throw std::bad_alloc();
  return pipeline.Outcome();
}

}  // namespace fpi_host
