/*
 * Reads a sound file held in memory through libsndfile, whose virtual I/O callbacks below serve
 * reads and seeks from the given bytes. OpenSoundFile builds a SoundFile and calls Open, which
 * must succeed before Arrays or ReadArray are used. Open lists one array whose runs are the
 * channels. ReadArray decodes interleaved frames a block at a time, splits them into one vector
 * per channel, and turns a frame count short of the header's into a fault. The bytes are never
 * copied: `owner_` keeps them alive while libsndfile reads them through `memory_`.
 */
#include "sound_file_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "display_text.h"

namespace fpi_host {
namespace {

// Frames decoded at a time: a few hundred KiB of doubles at most.
constexpr sf_count_t kBlockFrames = 8192;

// The file's bytes as libsndfile's virtual I/O sees them: read-only, with
// a position of its own.
struct MemoryFile {
  const char* data;
  sf_count_t size;
  sf_count_t position = 0;
};

MemoryFile& Memory(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t Length(void* user) { return Memory(user).size; }

// The new position is clamped to 0...size, so a seek past either end stops there: with size 100,
// SEEK_END with offset 10 gives 100, and SEEK_CUR with -5 from position 2 gives 0.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = Memory(user);
  const sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.size : 0;
  file.position = std::clamp<sf_count_t>(base + offset, 0, file.size);
  return file.position;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
  MemoryFile& file = Memory(user);
  // No more is copied than remains past the position, so at the end this returns 0, which
  // libsndfile takes as end of input.
  const sf_count_t available = std::clamp<sf_count_t>(count, 0, file.size - file.position);
  std::memcpy(destination, file.data + file.position, static_cast<std::size_t>(available));
  file.position += available;
  return available;
}

// The file is opened only for reading, so nothing is ever written and 0 bytes are reported.
sf_count_t Write(const void* /*source*/, sf_count_t /*count*/, void* /*user*/) { return 0; }

sf_count_t Tell(void* user) { return Memory(user).position; }

class SoundFile final : public ArrayFile {
 public:
  SoundFile(std::string_view bytes, std::shared_ptr<const void> owner, std::string name)
      : memory_{bytes.data(), static_cast<sf_count_t>(bytes.size())},
        owner_(std::move(owner)),
        name_(std::move(name)) {}
  ~SoundFile() override {
    if (file_ != nullptr) sf_close(file_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Empty when open, else libsndfile's reason.
  std::string Open() {
    // The callbacks go in the order of SF_VIRTUAL_IO's fields: length, seek, read, write, tell.
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    file_ = sf_open_virtual(&io, SFM_READ, &info_, &memory_);
    // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
    if (file_ == nullptr) return sf_strerror(nullptr);
    if (info_.channels < 1) return "no channels";
    std::vector<std::string> names;
    for (int channel = 1; channel <= info_.channels; ++channel) {
      names.push_back("channel " + std::to_string(channel));
    }
    // One unnamed array holds every channel, as long as the header's frame count.
    arrays_.push_back({"", std::move(names), static_cast<std::uint64_t>(info_.frames)});
    return "";
  }

  const std::vector<ArrayInfo>& Arrays() const override { return arrays_; }

  ReadOutcome ReadArray(std::size_t /*index*/, ReadTally& tally,
                        std::vector<SampleRun>& runs) override {
    const auto channels = static_cast<std::size_t>(info_.channels);
    std::vector<std::vector<double>> samples(channels);
    // A damaged header may promise any number of frames: no more are
    // reserved than the file has bytes, which any uncompressed file needs.
    for (std::vector<double>& channel : samples) {
      channel.reserve(static_cast<std::size_t>(std::min(info_.frames, memory_.size)));
    }
    // libsndfile hands frames interleaved: channel c of frame i lies at block[i * channels + c].
    std::vector<double> block(static_cast<std::size_t>(kBlockFrames) * channels);
    sf_count_t frames = 0;
    sf_count_t count = 0;
    while ((count = sf_readf_double(file_, block.data(), kBlockFrames)) > 0) {
      const double* frame = block.data();
      // Stepping `frame` by `channels` splits the channels: in stereo, block[0], block[2], ... go
      // to channel 1.
      for (sf_count_t i = 0; i < count; ++i, frame += channels) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
          samples[channel].push_back(frame[channel]);
        }
      }
      frames += count;
      // The tally counts samples, not frames: 8192 stereo frames add 16384.
      tally.Add(static_cast<std::size_t>(count) * channels);
    }
    // A compressed stream cut short stops early; a WAV file's frames are
    // what its bytes hold, however long its header says it is.
    const bool failed = sf_error(file_) != SF_ERR_NO_ERROR;
    // A count that differs either way from the header's is a fault, even when libsndfile reports
    // no error.
    if (failed || frames != info_.frames) {
      const std::string reason =
          failed ? " (" + SafeInputText(sf_strerror(file_), std::string::npos) + ")" : "";
      return BadData(name_ + ": cut short or damaged after " + std::to_string(frames) + " of " +
                     std::to_string(info_.frames) + " frames" + reason);
    }
    const std::string rate = std::to_string(info_.samplerate) + " Hz";
    for (std::size_t channel = 0; channel < channels; ++channel) {
      // The samples are moved into the runs, so `samples` is spent after this.
      runs.emplace_back(arrays_.front().run_names[channel], std::move(samples[channel]));
      runs.back().SetDetail(rate);
    }
    return ReadOutcome();
  }

 private:
  MemoryFile memory_;
  // Holds the memory that `memory_.data` points into for as long as libsndfile may read it.
  std::shared_ptr<const void> owner_;
  std::string name_;
  // Zeroed, as libsndfile expects before opening a file for reading.
  SF_INFO info_ = {};
  // Null until Open succeeds, so the destructor closes only a file that was opened.
  SNDFILE* file_ = nullptr;
  std::vector<ArrayInfo> arrays_;
};

}  // namespace

std::unique_ptr<ArrayFile> OpenSoundFile(std::string_view bytes, std::shared_ptr<const void> owner,
                                         std::string_view description, const std::string& name,
                                         ReadOutcome& failure) {
  auto file = std::make_unique<SoundFile>(bytes, std::move(owner), name);
  const std::string problem = file->Open();
  // On success `failure` is left as it was.
  if (problem.empty()) return file;
  failure = BadData(name + ": " + std::string(description) + " that libsndfile cannot read (" +
                    SafeInputText(problem, std::string::npos) + ")");
  return nullptr;
}

std::string SoundLibraryVersion() { return sf_version_string(); }

}  // namespace fpi_host
