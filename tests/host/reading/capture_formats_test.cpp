// Inputs of other formats than text: each written by its own library where
// this build has one (libsndfile, HDF5, matio) and by hand for .npy, then
// read back and compared bit for bit with the values written. A build
// without a library gets a file of that format's signature instead, and
// must name the format and refuse it in one message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bits.h"
#include "capture_input.h"
#include "content_kind.h"
#include "temporary_files.h"
#if defined(FPI_HAVE_SNDFILE)
#include <sndfile.h>
#endif
#if defined(FPI_HAVE_HDF5)
#include <hdf5.h>
#endif
#if defined(FPI_HAVE_MATIO)
#include <matio.h>
#endif

namespace {

using fpi_host::ContentKind;
using fpi_host::SampleRun;
using test_support::Bits;
using test_support::FromBits;
using Runs = std::vector<SampleRun>;

const double kSignallingNaN = FromBits(0x7FF0000000000001u);

// The bytes of `values` as stored: little-endian unless `big_endian`.
template <typename T>
std::string Packed(const std::vector<T>& values, bool big_endian = false) {
  std::string bytes;
  for (const T value : values) {
    std::uint64_t bits = 0;
    if constexpr (std::is_floating_point_v<T>) {
      std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> raw;
      std::memcpy(&raw, &value, sizeof raw);
      bits = raw;
    } else {
      bits = static_cast<std::uint64_t>(value);  // two's complement
    }
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes += static_cast<char>(bits >> (8 * (big_endian ? sizeof(T) - 1 - i : i)));
    }
  }
  return bytes;
}

// A .npy file as NumPy writes one: version 1, the header padded with
// blanks to a multiple of 64 bytes.
std::string Npy(const std::string& descr, bool fortran, const std::string& shape,
                const std::string& data) {
  std::string header = "{'descr': '" + descr +
                       "', 'fortran_order': " + (fortran ? "True" : "False") +
                       ", 'shape': " + shape + ", }";
  header += std::string(63 - (10 + header.size()) % 64, ' ') + "\n";
  return std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(header.size() % 256) +
         static_cast<char>(header.size() / 256) + header + data;
}

std::string MatlabHeader(char version) {
  std::string header = "MATLAB 5.0 MAT-file, Platform: test";
  header.resize(124, ' ');
  return header + std::string(1, '\0') + version + "IM";  // the version, little-endian
}

struct Head {
  const char* what;
  std::string bytes;
  ContentKind as_text;
  ContentKind as_binary;  // a weak signature does not count against raw doubles
};

std::vector<Head> Heads() {
  std::mt19937 random(25);
  std::string noise(fpi_host::kHeadSize, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  const ContentKind binary = ContentKind::kUnknownBinary;
  return {
      {"a table", "t,v\n1,2\n", ContentKind::kText, binary},
      {"NULs padding lines, a name in a legacy code page",
       std::string("\0\0Zeit;\xB5V\n\0\0001;2\n", 16), ContentKind::kText, binary},
      {"a coloured log ending in Ctrl-Z", "\x1B[32m1\x1B[0m\n2\n\x1A", ContentKind::kText, binary},
      {"random bytes", noise, binary, binary},
      {"raw doubles of small integers", test_support::LittleEndianDoubles({1, 2, 3, 4, 5}), binary,
       binary},
      {"raw doubles of zero", std::string(64, '\0'), binary, binary},
      {"UTF-16 text",
       std::string("\xFF\xFE"
                   "1\0,\0"
                   "2\0",
                   8),
       ContentKind::kUtf16, binary},
      {"gzip", "\x1F\x8B\x08", ContentKind::kGzip, binary},
      {"WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), ContentKind::kWav, ContentKind::kWav},
      {"AIFF", std::string("FORM\0\0\0\0AIFC", 12), ContentKind::kAiff, ContentKind::kAiff},
      {"FLAC", "fLaC", ContentKind::kFlac, ContentKind::kFlac},
      {"HDF5", "\x89HDF\r\n\x1A\n", ContentKind::kHdf5, ContentKind::kHdf5},
      {"HDF5 after a user block", std::string(512, ' ') + "\x89HDF\r\n\x1A\n", ContentKind::kHdf5,
       ContentKind::kHdf5},
      {"MAT 5", MatlabHeader('\x01'), ContentKind::kMatlab5, ContentKind::kMatlab5},
      {"MAT 7.3", MatlabHeader('\x02'), ContentKind::kMatlab73, ContentKind::kMatlab73},
      {"NumPy", Npy("<f8", false, "(0,)", ""), ContentKind::kNpy, ContentKind::kNpy},
      {"ZIP", "PK\x03\x04", ContentKind::kZip, ContentKind::kZip},
  };
}

TEST(SniffContent, KnowsFormatsBySignatureAndBinaryDataByItsBytes) {
  for (const Head& head : Heads()) {
    SCOPED_TRACE(head.what);
    EXPECT_EQ(fpi_host::SniffContent(head.bytes, true), head.as_text);
    EXPECT_EQ(fpi_host::SniffContent(head.bytes, false), head.as_binary);
  }
}

struct FormatCase {
  std::string what;
  std::string path;
  std::vector<std::string> columns;
  Runs expected;
  std::string message = {};  // when not empty, the start of the one message instead of runs
};

SampleRun Run(std::string name, std::vector<double> samples, std::string detail = "") {
  SampleRun run(std::move(name), std::move(samples));
  run.SetDetail(std::move(detail));
  return run;
}

// What a build without `library` says of `path`, a file of its signature.
[[maybe_unused]] std::string NotBuilt(const std::string& path, const char* description,
                                      const char* library) {
  return path + ": " + description + "; this build does not read it (built without " + library +
         ")";
}

// A copy of the file at `path` of its first `fraction` of bytes.
[[maybe_unused]] std::string CutShort(const std::string& path, double fraction) {
  const std::string bytes = host_test::ReadFile(path);
  return host_test::WriteTemporaryFile(
      "cut",
      bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction)));
}

void AddNpyCases(std::vector<FormatCase>& cases) {
  const std::vector<double> doubles = {1.5, -0.0, kSignallingNaN, 4.9e-324, -1e300};
  const auto npy = [](const std::string& bytes) {
    return host_test::WriteTemporaryFile("a.npy", bytes);
  };
  const std::string ints =
      npy(Npy("<i2", true, "(3, 2)", Packed<std::int16_t>({1, -2, 32767, -32768, 0, 5})));
  cases.push_back({"npy <f8, in place",
                   npy(Npy("<f8", false, "(5,)", Packed(doubles))),
                   {},
                   {Run("", doubles)}});
  cases.push_back(
      {"npy >f4, C order",
       npy(Npy(">f4", false, "(2, 2)", Packed<float>({1.5f, -2.25f, 3e-8f, 1e30f}, true))),
       {},
       {Run("column 1", {1.5, static_cast<double>(3e-8f)}),
        Run("column 2", {-2.25, static_cast<double>(1e30f)})}});
  cases.push_back({"npy <i2, Fortran order, columns chosen",
                   ints,
                   {"column 2", "1"},
                   {Run("column 2", {-32768, 0, 5}), Run("column 1", {1, -2, 32767})}});
  cases.push_back({"npy |u1, one row",
                   npy(Npy("|u1", false, "(1, 3)", Packed<std::uint8_t>({0, 200, 255}))),
                   {},
                   {Run("", {0, 200, 255})}});
  cases.push_back(
      {"npy >i8",
       npy(Npy(">i8", false, "(2,)",
               Packed<std::int64_t>(
                   {std::numeric_limits<std::int64_t>::min(), (std::int64_t{1} << 53) + 1}, true))),
       {},
       {Run("", {-9223372036854775808.0, 9007199254740992.0})}});
  const std::string short_one = npy(Npy("<f8", false, "(3,)", Packed<double>({1, 2})));
  cases.push_back({"npy cut short",
                   short_one,
                   {},
                   {},
                   short_one + ": cut short: its header promises 24 bytes of samples, 16 follow"});
  const std::string complex = npy(Npy("<c16", false, "(1,)", std::string(16, '\0')));
  cases.push_back({"npy of complex numbers",
                   complex,
                   {},
                   {},
                   complex + ": a NumPy array of '<c16'; fpi_host reads floats and integers"});
  const std::string cube = npy(Npy("<f8", false, "(1, 1, 1)", Packed<double>({1})));
  cases.push_back({"npy of 3 dimensions",
                   cube,
                   {},
                   {},
                   cube + ": a NumPy array of 3 dimensions; fpi_host reads one or two"});
  cases.push_back({"npy column missing", ints, {"3"}, {}, ints + ": no column '3'"});
}

[[maybe_unused]] std::string HeadOf(const std::string& what) {
  for (const Head& head : Heads()) {
    if (head.what == what) return head.bytes;
  }
  return "";
}

#if defined(FPI_HAVE_SNDFILE)
sf_count_t WriteSamples(SNDFILE* file, const std::vector<short>& samples) {
  return sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
}
sf_count_t WriteSamples(SNDFILE* file, const std::vector<int>& samples) {
  return sf_write_int(file, samples.data(), static_cast<sf_count_t>(samples.size()));
}
sf_count_t WriteSamples(SNDFILE* file, const std::vector<float>& samples) {
  return sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
}

// A sound file of interleaved `samples`, written unscaled by libsndfile.
template <typename T>
std::string WriteSound(int format, int channels, int rate, const std::vector<T>& samples) {
  std::string path = host_test::TemporaryPath("sound");
  SF_INFO info = {0, rate, channels, format, 0, 0};
  SNDFILE* const file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(WriteSamples(file, samples), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

void AddSoundCases(std::vector<FormatCase>& cases) {
  const std::vector<short> shorts = {0, 1, -1, 32767, -32768, 12345};
  const std::string stereo = WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, shorts);
  const std::string flac = WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, shorts);
  // Integer PCM is scaled by a power of two, a float file read as stored.
  const auto pcm16 = [](std::vector<double> samples, const char* name, const char* rate) {
    for (double& sample : samples) sample /= 32768;
    return Run(name, samples, rate);
  };
  cases.push_back({"WAV, 16-bit stereo",
                   stereo,
                   {},
                   {pcm16({0, -1, -32768}, "channel 1", "48000 Hz"),
                    pcm16({1, 32767, 12345}, "channel 2", "48000 Hz")}});
  cases.push_back({"FLAC, 16-bit stereo, channels chosen",
                   flac,
                   {"channel 2", "1"},
                   {pcm16({1, 32767, 12345}, "channel 2", "44100 Hz"),
                    pcm16({0, -1, -32768}, "channel 1", "44100 Hz")}});
  // libsndfile keeps the top 24 bits of an int written as 24-bit PCM.
  const std::vector<int> ints = {0x7FFFFF00, std::numeric_limits<int>::min(), 256, -256};
  cases.push_back(
      {"WAV, 24-bit mono",
       WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 96000, ints),
       {},
       {Run("channel 1", {8388607.0 / 8388608, -1, 1.0 / 8388608, -1.0 / 8388608}, "96000 Hz")}});
  const std::vector<float> floats = {1.5f, -0.25f, 1e-3f};
  cases.push_back({"WAV, float mono",
                   WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, floats),
                   {},
                   {Run("channel 1", {1.5, -0.25, static_cast<double>(1e-3f)}, "8000 Hz")}});
  cases.push_back(
      {"WAV, no such channel", stereo, {"channel 3"}, {}, stereo + ": no channel 'channel 3'"});
  const std::string header_only =
      host_test::WriteTemporaryFile("cut.wav", host_test::ReadFile(stereo).substr(0, 30));
  cases.push_back({"WAV cut in its header",
                   header_only,
                   {},
                   {},
                   header_only + ": a WAV sound file that libsndfile cannot read ("});
  std::vector<short> noise(std::size_t{3} * 8192);
  std::mt19937 random(25);
  for (short& sample : noise) sample = static_cast<short>(random());
  const std::string cut_flac =
      CutShort(WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, noise), 0.5);
  cases.push_back({"FLAC cut short", cut_flac, {}, {}, cut_flac + ": cut short or damaged after "});
}
#else
void AddSoundCases(std::vector<FormatCase>& cases) {
  const std::string wav = host_test::WriteTemporaryFile("a.wav", HeadOf("WAV"));
  cases.push_back({"WAV", wav, {}, {}, NotBuilt(wav, "a WAV sound file", "libsndfile")});
}
#endif

#if defined(FPI_HAVE_HDF5)
// Writes `data`, of memory type `memory_type`, as the dataset `path` of
// `file_type`, its groups made on the way.
void WriteDataset(hid_t file, const char* path, hid_t file_type, hid_t memory_type,
                  std::vector<hsize_t> dims, const void* data) {
  const hid_t links = H5Pcreate(H5P_LINK_CREATE);
  H5Pset_create_intermediate_group(links, 1);
  const hid_t space = dims.empty()
                          ? H5Screate(H5S_SCALAR)
                          : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
  const hid_t dataset = H5Dcreate2(file, path, file_type, space, links, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_GE(H5Dwrite(dataset, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), 0) << path;
  H5Dclose(dataset);
  H5Sclose(space);
  H5Pclose(links);
}

void AddHdf5Cases(std::vector<FormatCase>& cases) {
  const std::string path = host_test::TemporaryPath("data.h5");
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const std::vector<double> doubles = {1.5, -0.0, kSignallingNaN, 1e-310};
  const std::vector<std::int16_t> matrix = {1, 2, 3, -4, 5, -32768};
  const std::vector<float> floats = {0.1f, -3.5f};
  WriteDataset(file, "/a", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {4}, doubles.data());
  WriteDataset(file, "/g/m", H5T_STD_I16LE, H5T_NATIVE_SHORT, {2, 3}, matrix.data());
  WriteDataset(file, "/g/be", H5T_IEEE_F32BE, H5T_NATIVE_FLOAT, {2}, floats.data());
  WriteDataset(file, "/scalar", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {}, doubles.data());
  WriteDataset(file, "/empty", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0}, doubles.data());
  H5Fclose(file);
  const SampleRun a = Run("/a", doubles);
  const SampleRun be = Run("/g/be", {static_cast<double>(0.1f), -3.5});
  cases.push_back({"HDF5: 1-D and 2-D datasets, groups, every run",
                   path,
                   {},
                   {a, be, Run("/g/m column 1", {1, -4}), Run("/g/m column 2", {2, 5}),
                    Run("/g/m column 3", {3, -32768})}});
  cases.push_back({"HDF5: datasets chosen by path", path, {"g/be", "/a"}, {be, a}});
  cases.push_back(
      {"HDF5: a scalar is no run", path, {"/scalar"}, {}, path + ": no dataset '/scalar'"});
  cases.push_back(
      {"HDF5: an empty dataset chosen", path, {"/empty"}, {}, path + ": /empty: no samples"});
  const std::string cut = CutShort(path, 0.5);
  cases.push_back({"HDF5 cut short",
                   cut,
                   {},
                   {},
                   cut + ": an HDF5 file that cannot be opened (cut short or damaged)"});
}
#else
void AddHdf5Cases(std::vector<FormatCase>& cases) {
  const std::string path = host_test::WriteTemporaryFile("a.h5", HeadOf("HDF5"));
  cases.push_back({"HDF5", path, {}, {}, NotBuilt(path, "an HDF5 file", "HDF5")});
}
#endif

#if defined(FPI_HAVE_MATIO)
void WriteVariable(mat_t* file, const char* name, matio_classes type_class, matio_types type,
                   std::size_t rows, std::size_t columns, const void* data,
                   matio_compression compression) {
  std::size_t dims[2] = {rows, columns};
  matvar_t* const variable =
      Mat_VarCreate(name, type_class, type, 2, dims, const_cast<void*>(data), 0);
  EXPECT_EQ(Mat_VarWrite(file, variable, compression), 0) << name;
  Mat_VarFree(variable);
}

void AddMatlabCases(std::vector<FormatCase>& cases) {
  for (const mat_ft version : {MAT_FT_MAT5, MAT_FT_MAT73}) {
    const std::string what = version == MAT_FT_MAT5 ? "MAT 5" : "MAT 7.3";
    const std::string path = host_test::TemporaryPath("data.mat");
    mat_t* const file = Mat_CreateVer(path.c_str(), nullptr, version);
    const std::vector<double> row = {1.5, -0.0, 1e300, -2};
    const std::vector<std::int32_t> matrix = {1, 2, -3, 2147483647};  // a column at a time
    const std::vector<float> column = {0.1f, -2.5f, 3};
    WriteVariable(file, "row", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 4, row.data(), MAT_COMPRESSION_NONE);
    WriteVariable(file, "m", MAT_C_INT32, MAT_T_INT32, 2, 2, matrix.data(), MAT_COMPRESSION_NONE);
    WriteVariable(file, "dt", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, row.data(), MAT_COMPRESSION_NONE);
    WriteVariable(file, "f", MAT_C_SINGLE, MAT_T_SINGLE, 3, 1, column.data(), MAT_COMPRESSION_ZLIB);
    Mat_Close(file);
    // In the file's order: as written in 5, by name in 7.3 (an HDF5 group).
    const SampleRun f = Run("f", {static_cast<double>(0.1f), -2.5, 3});
    const SampleRun m1 = Run("m column 1", {1, 2});
    const SampleRun m2 = Run("m column 2", {-3, 2147483647});
    const Runs in_order = version == MAT_FT_MAT5 ? Runs{Run("row", row), m1, m2, f}
                                                 : Runs{f, m1, m2, Run("row", row)};
    cases.push_back({what + ": vectors and a matrix's columns, no scalar", path, {}, in_order});
    cases.push_back({what + ": a variable chosen", path, {"f"}, {f}});
    const std::string cut = CutShort(path, 0.75);
    cases.push_back({what + " cut short",
                     cut,
                     {},
                     {},
                     cut + ": a MATLAB " +
                         (version == MAT_FT_MAT5 ? "5 MAT-file whose variables cannot be listed"
                                                 : "7.3 MAT-file that matio cannot open") +
                         " (cut short or damaged)"});
  }
}
#else
void AddMatlabCases(std::vector<FormatCase>& cases) {
  const std::string path = host_test::WriteTemporaryFile("a.mat", HeadOf("MAT 5"));
  cases.push_back({"MAT", path, {}, {}, NotBuilt(path, "a MATLAB 5 MAT-file", "matio")});
}
#endif

bool SameRuns(const Runs& actual, const Runs& expected) {
  bool same = actual.size() == expected.size();
  for (std::size_t run = 0; same && run < expected.size(); ++run) {
    const SampleRun& got = actual[run];
    const SampleRun& want = expected[run];
    same =
        got.Column() == want.Column() && got.Detail() == want.Detail() && got.Size() == want.Size();
    for (std::size_t i = 0; same && i < want.Size(); ++i)
      same = Bits(got.Data()[i]) == Bits(want.Data()[i]);
  }
  return same;
}

std::string Describe(const Runs& runs) {
  std::string text;
  for (const SampleRun& run : runs) {
    text += "\n'" + run.Column() + "' (" + run.Detail() + "):";
    for (std::size_t i = 0; i < run.Size(); ++i) text += " " + std::to_string(Bits(run.Data()[i]));
  }
  return text;
}

TEST(ReadCapture, ReadsEachFormatBitForBitOrSaysInOneLineWhyNot) {
  std::vector<FormatCase> cases;
  AddNpyCases(cases);
  AddSoundCases(cases);
  AddHdf5Cases(cases);
  AddMatlabCases(cases);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    fpi_host::TextLayout layout;
    layout.columns = c.columns;
    Runs runs;
    const fpi_host::ReadOutcome outcome = fpi_host::ReadCapture(
        fpi_host::CaptureInput(c.path), fpi_host::SampleFormat::kText, layout, runs);
    if (c.message.empty()) {
      ASSERT_EQ(outcome.status, fpi_host::ReadStatus::kOk) << outcome.message;
      EXPECT_TRUE(SameRuns(runs, c.expected))
          << "got" << Describe(runs) << "\nexpected" << Describe(c.expected);
    } else {
      EXPECT_EQ(outcome.status, fpi_host::ReadStatus::kBadData);
      EXPECT_EQ(outcome.message.substr(0, c.message.size()), c.message);
      EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
    }
  }
}

}  // namespace
