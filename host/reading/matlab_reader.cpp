#include "matlab_reader.h"

#include <matio.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "display_text.h"

namespace fpi_host {
namespace {

using Variable = std::unique_ptr<matvar_t, void (*)(matvar_t*)>;

// matio tells of a file cut short only in its log, and then hands on a
// variable read as far as the file went: whether anything was logged since
// it was last cleared says whether to trust what was read. The log would
// otherwise go to standard error, where the host's one message says enough.
bool& ProblemLogged() {
  static bool logged = false;
  return logged;
}

void NoteProblem(int level, char* /*message*/) {
  if (level <= MATIO_LOG_LEVEL_WARNING) ProblemLogged() = true;
}

bool HoldsRuns(const matvar_t& variable) {
  const bool numbers = variable.class_type >= MAT_C_DOUBLE && variable.class_type <= MAT_C_UINT64;
  return numbers && variable.isComplex == 0 && variable.isLogical == 0 && variable.rank == 2 &&
         variable.dims[0] * variable.dims[1] != 1;
}

template <typename T>
void Append(const void* data, std::size_t first, std::size_t count, std::vector<double>& run) {
  const T* const values = static_cast<const T*>(data) + first;
  for (std::size_t i = 0; i < count; ++i) run.push_back(static_cast<double>(values[i]));
}

// Appends `count` elements of `variable`, from `first` on, as doubles.
void AppendSamples(const matvar_t& variable, std::size_t first, std::size_t count,
                   std::vector<double>& run) {
  switch (variable.class_type) {
    case MAT_C_DOUBLE: return Append<double>(variable.data, first, count, run);
    case MAT_C_SINGLE: return Append<float>(variable.data, first, count, run);
    case MAT_C_INT8: return Append<std::int8_t>(variable.data, first, count, run);
    case MAT_C_UINT8: return Append<std::uint8_t>(variable.data, first, count, run);
    case MAT_C_INT16: return Append<std::int16_t>(variable.data, first, count, run);
    case MAT_C_UINT16: return Append<std::uint16_t>(variable.data, first, count, run);
    case MAT_C_INT32: return Append<std::int32_t>(variable.data, first, count, run);
    case MAT_C_UINT32: return Append<std::uint32_t>(variable.data, first, count, run);
    case MAT_C_INT64: return Append<std::int64_t>(variable.data, first, count, run);
    default: return Append<std::uint64_t>(variable.data, first, count, run);
  }
}

class MatlabFile final : public ArrayFile {
 public:
  MatlabFile(mat_t* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~MatlabFile() override { Mat_Close(file_); }
  MatlabFile(const MatlabFile&) = delete;
  MatlabFile& operator=(const MatlabFile&) = delete;

  // Lists the variables that hold runs; false if the file ends inside one.
  bool List() {
    ProblemLogged() = false;
    while (matvar_t* const next = Mat_VarReadNextInfo(file_)) {
      const Variable info(next, Mat_VarFree);
      if (!HoldsRuns(*info) || info->name == nullptr) continue;
      const std::size_t rows = info->dims[0];
      const std::size_t columns = info->dims[1];
      // An empty array is one empty run, however it is shaped.
      const bool empty = rows * columns == 0;
      arrays_.push_back(MatrixArray(info->name, empty ? 0 : rows, empty ? 1 : columns));
    }
    return !ProblemLogged();
  }

  const std::vector<ArrayInfo>& Arrays() const override { return arrays_; }

  ReadOutcome ReadArray(std::size_t index, ReadTally& tally,
                        std::vector<SampleRun>& runs) override {
    const ArrayInfo& info = arrays_[index];
    ProblemLogged() = false;
    const Variable variable(Mat_VarRead(file_, info.name.c_str()), Mat_VarFree);
    const auto count = static_cast<std::size_t>(info.rows);
    if (ProblemLogged() || variable == nullptr || variable->data == nullptr ||
        !HoldsRuns(*variable) ||
        variable->dims[0] * variable->dims[1] != count * info.run_names.size()) {
      return BadData(name_ + ": " + SafeInputText(info.name) +
                     ": cannot be read (cut short or damaged)");
    }
    // MATLAB keeps a matrix column by column.
    for (std::size_t column = 0; column < info.run_names.size(); ++column) {
      std::vector<double> samples;
      samples.reserve(count);
      AppendSamples(*variable, column * count, count, samples);
      runs.emplace_back(info.run_names[column], std::move(samples));
      tally.Add(count);
    }
    return ReadOutcome();
  }

 private:
  mat_t* file_;
  std::string name_;
  std::vector<ArrayInfo> arrays_;
};

}  // namespace

std::unique_ptr<ArrayFile> OpenMatlabFile(const std::string& path, std::string_view description,
                                          const std::string& name, ReadOutcome& failure) {
  Mat_LogInitFunc("fpi_host", NoteProblem);
  ProblemLogged() = false;
  mat_t* const file = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
  // A 7.3 file that HDF5 cannot open is still opened, and logged.
  auto matlab = file != nullptr ? std::make_unique<MatlabFile>(file, name) : nullptr;
  const std::string what = name + ": " + std::string(description);
  if (matlab == nullptr || ProblemLogged()) {
    failure = BadData(what + " that matio cannot open (cut short or damaged)");
    return nullptr;
  }
  if (matlab->List()) return matlab;
  failure = BadData(what + " whose variables cannot be listed (cut short or damaged)");
  return nullptr;
}

std::string MatlabLibraryVersion() {
  int major = 0;
  int minor = 0;
  int release = 0;
  Mat_GetLibraryVersion(&major, &minor, &release);
  return "matio " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(release);
}

}  // namespace fpi_host
