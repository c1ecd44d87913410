/*
 * Reads numeric datasets from an HDF5 file opened by path, with the library's own error printing
 * turned off. On opening, it walks every hard link below the root and keeps each integer or float
 * dataset of rank 1 or 2, in two parallel lists: the Dataset records and the ArrayInfo that
 * Arrays() shows. ReadArray then reads one dataset in blocks of rows, converted to double, and
 * deals the values of each row out to its runs. Every library identifier is held in a Handle, so
 * it is closed on each return path. An exception raised during the walk is kept and thrown again
 * once the library's call has returned.
 */
#include "hdf5_reader.h"

#include <hdf5.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "display_text.h"

namespace fpi_host {
namespace {

// Samples read at a time: 1 MiB of doubles.
constexpr hsize_t kBlockSamples = hsize_t{1} << 17;

// An identifier of the library, closed with the function of its kind.
class Handle {
 public:
  // A negative id marks a failed call and is never closed, so results can be wrapped without
  // checking them first.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  // Not copyable, so each identifier is closed once.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t Id() const noexcept { return id_; }
  bool Valid() const noexcept { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

struct Dataset {
  std::string path;
  int rank;
  hsize_t rows;
  hsize_t columns;
};

// Index i of Arrays() and datasets_[i] describe the same dataset, because Consider pushes to both
// together.
class Hdf5File final : public ArrayFile {
 public:
  Hdf5File(hid_t file, std::string name) : file_(file, H5Fclose), name_(std::move(name)) {}

  // Lists the datasets of numbers; false if the groups cannot be walked.
  bool List() {
    // A callback that returns -1 stops the walk; when that was an exception, it is thrown here
    // rather than returning false.
    const bool listed = H5Lvisit(file_.Id(), H5_INDEX_NAME, H5_ITER_INC, VisitLink, this) >= 0;
    if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
    return listed;
  }

  const std::vector<ArrayInfo>& Arrays() const override { return arrays_; }

  ReadOutcome ReadArray(std::size_t index, ReadTally& tally,
                        std::vector<SampleRun>& runs) override {
    const Dataset& dataset = datasets_[index];
    const ArrayInfo& info = arrays_[index];
    const Handle data(H5Dopen2(file_.Id(), dataset.path.c_str(), H5P_DEFAULT), H5Dclose);
    // A failed open passes -1 on, so a missing dataset and a missing dataspace both end as
    // Damaged.
    const Handle file_space(data.Valid() ? H5Dget_space(data.Id()) : -1, H5Sclose);
    if (!file_space.Valid()) return Damaged(dataset.path);
    const std::size_t run_count = info.run_names.size();
    std::vector<std::vector<double>> columns(run_count);
    for (std::vector<double>& column : columns) column.reserve(static_cast<std::size_t>(info.rows));
    // With 3 columns, 131072 / 3 = 43690 rows per block (131070 doubles); more than 131072 columns
    // gives one row per block.
    const hsize_t block_rows = std::max<hsize_t>(1, kBlockSamples / dataset.columns);
    std::vector<double> block(static_cast<std::size_t>(block_rows * dataset.columns));
    for (hsize_t row = 0; row < dataset.rows; row += block_rows) {
      const hsize_t start[2] = {row, 0};
      // The last block is cut short: 100000 rows give blocks at 0, 43690 and 87380, the last of
      // 12620 rows.
      const hsize_t count[2] = {std::min(block_rows, dataset.rows - row), dataset.columns};
      // For rank 1 only count[0] is used, so the column count of 1 is ignored.
      const Handle memory_space(H5Screate_simple(dataset.rank, count, nullptr), H5Sclose);
      if (H5Sselect_hyperslab(file_space.Id(), H5S_SELECT_SET, start, nullptr, count, nullptr) <
              0 ||
          H5Dread(data.Id(), H5T_NATIVE_DOUBLE, memory_space.Id(), file_space.Id(), H5P_DEFAULT,
                  block.data()) < 0) {
        return Damaged(dataset.path);
      }
      // Values come in row-major order and are dealt to the runs in turn: with three runs, values
      // 0, 3, 6 and so on go to the first.
      const auto values = static_cast<std::size_t>(count[0] * count[1]);
      if (run_count == 1) {
        columns[0].insert(columns[0].end(), block.begin(),
                          block.begin() + static_cast<std::ptrdiff_t>(values));
      } else {
        for (std::size_t i = 0; i < values; ++i) columns[i % run_count].push_back(block[i]);
      }
      tally.Add(values);
    }
    for (std::size_t run = 0; run < run_count; ++run) {
      // Runs are appended only after every block has been read, so a dataset damaged partway
      // through adds nothing.
      runs.emplace_back(info.run_names[run], std::move(columns[run]));
    }
    return ReadOutcome();
  }

 private:
  // Called from the library's C code, which no exception may cross: one
  // (running out of memory for a dataset's many columns, say) stops the
  // walk and is thrown again once the library has returned.
  static herr_t VisitLink(hid_t group, const char* name, const H5L_info_t* link, void* file) {
    if (link->type != H5L_TYPE_HARD) return 0;  // soft and external links point elsewhere
    // Names arrive relative to the root where the walk started, which is why a leading "/" makes
    // the path used to reopen the dataset later.
    const Handle object(H5Oopen(group, name, H5P_DEFAULT), H5Oclose);
    auto* const self = static_cast<Hdf5File*>(file);
    try {
      // Groups and named datatypes are passed over.
      if (object.Valid() && H5Iget_type(object.Id()) == H5I_DATASET) {
        self->Consider(object.Id(), std::string("/") + name);
      }
    } catch (...) {
      self->pending_ = std::current_exception();
      return -1;
    }
    return 0;
  }

  void Consider(hid_t dataset, const std::string& path) {
    const Handle type(H5Dget_type(dataset), H5Tclose);
    const H5T_class_t type_class = H5Tget_class(type.Id());
    // Strings, compounds and other classes are skipped; integers are converted to double when
    // read.
    if (type_class != H5T_INTEGER && type_class != H5T_FLOAT) return;
    const Handle space(H5Dget_space(dataset), H5Sclose);
    const int rank = H5Sget_simple_extent_ndims(space.Id());
    // Rank 1 fills only dims[0], so its preset column count of 1 stands.
    hsize_t dims[2] = {0, 1};
    // Scalars (rank 0), ranks above 2 and failed queries are skipped.
    if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(space.Id(), dims, nullptr) < 0) return;
    datasets_.push_back({path, rank, dims[0], dims[1]});
    arrays_.push_back(MatrixArray(path, dims[0], dims[1]));
  }

  ReadOutcome Damaged(const std::string& path) const {
    return BadData(name_ + ": " + SafeInputText(path) + ": cannot be read (cut short or damaged)");
  }

  Handle file_;
  std::string name_;
  std::vector<Dataset> datasets_;
  std::vector<ArrayInfo> arrays_;
  std::exception_ptr pending_;
};

}  // namespace

std::unique_ptr<ArrayFile> OpenHdf5File(const std::string& path, const std::string& name,
                                        ReadOutcome& failure) {
  // Left on, the library prints its own account of every failure on
  // standard error; the host's one message says what the user needs.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t id = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (id < 0) {
    failure = BadData(name + ": an HDF5 file that cannot be opened (cut short or damaged)");
    return nullptr;
  }
  // Ownership of `id` passes to the Hdf5File here, so it is closed even when List fails and the
  // object is dropped.
  auto file = std::make_unique<Hdf5File>(id, name);
  // A file with no numeric dataset still opens, with an empty Arrays().
  if (file->List()) return file;
  failure = BadData(name + ": an HDF5 file whose groups cannot be read (cut short or damaged)");
  return nullptr;
}

// Gives "library" followed by the major, minor and release numbers joined by dots.
std::string Hdf5LibraryVersion() {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned release = 0;
  H5get_libversion(&major, &minor, &release);
  return "library " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(release);
}

}  // namespace fpi_host
