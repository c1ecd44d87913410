// Files of other formats than text, written by their own libraries (by hand
// for .npy), read back bit for bit; a build without a library gets a file of
// the format's signature, and must refuse it in one message.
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

// Exponent bits all set, quiet bit clear, payload 1: a signalling NaN, which any reader that
// routes samples through floating-point arithmetic may turn quiet, so the bit comparison of Shown
// catches it.
const double kSignallingNaN = FromBits(0x7FF0000000000001u);

// The bytes of `values` as stored: little-endian unless `big_endian`.
template <typename T>
std::string Packed(const std::vector<T>& values, bool big_endian = false) {
  using Word = std::conditional_t<
      sizeof(T) == 8, std::uint64_t,
      std::conditional_t<sizeof(T) == 4, std::uint32_t,
                         std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;
  // Words of 8, 4, 2 or 1 bytes match the sample type, so the value's bits are taken whole.
  std::string bytes;
  for (const T value : values) {
    Word word = 0;
    // memcpy reads the value's bit pattern into an unsigned word of the same size without breaking
    // aliasing rules.
    std::memcpy(&word, &value, sizeof word);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      // Byte i comes from the low end of the word, or from the high end when big-endian: a 16-bit
      // 0x1234 gives 34 12, or 12 34.
      bytes += static_cast<char>(word >> (8 * (big_endian ? sizeof(T) - 1 - i : i)));
    }
  }
  return bytes;
}

// A .npy file as NumPy writes one: version 1, the header padded with
// blanks to a multiple of 64 bytes.
std::string Npy(const std::string& descr, bool fortran, const std::string& shape,
                const std::string& data) {
  // The header dictionary as NumPy spells it, a trailing ", " before the closing brace included.
  std::string header = "{'descr': '" + descr +
                       "', 'fortran_order': " + (fortran ? "True" : "False") +
                       ", 'shape': " + shape + ", }";
  // 10 bytes precede the header: 6 of magic, 2 of version and 2 of length. A 50-byte header gives
  // (10 + 50) % 64 = 60, so 3 blanks and a line feed bring the whole to 64 bytes.
  header += std::string(63 - (10 + header.size()) % 64, ' ') + "\n";
  // The header length follows as two bytes, low then high; the samples come right after the
  // header.
  return std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(header.size() % 256) +
         static_cast<char>(header.size() / 256) + header + data;
}

// The first 128 bytes of a MAT-file: 124 of text, two of version and two of byte-order mark.
std::string MatlabHeader(char version) {
  std::string header = "MATLAB 5.0 MAT-file, Platform: test";
  // Padded with blanks to the 124 bytes the text field holds.
  header.resize(124, ' ');
  return header + std::string(1, '\0') + version + "IM";  // the version, little-endian
}

// One sniffing case: the bytes at a file's start and the kinds expected when they are sniffed as
// text and as binary input.
struct Head {
  const char* what;
  std::string bytes;
  ContentKind as_text;
  ContentKind as_binary;  // a weak signature does not count against raw doubles
};

// Heads that look like text sniff as text only when text is asked for, and as binary they fall to
// kUnknownBinary with random bytes and raw doubles; WAV, HDF5, MAT and NumPy signatures are
// recognised either way.
std::vector<Head> Heads() {
  // A fixed seed, so the noise is the same bytes on every run.
  std::mt19937 random(25);
  // The noise fills exactly kHeadSize bytes.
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
      {"UTF-16 text", std::string("\xFF\xFE\x31\0,\0\x32\0", 8), ContentKind::kUtf16, binary},
      {"WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), ContentKind::kWav, ContentKind::kWav},
      {"HDF5", "\x89HDF\r\n\x1A\n", ContentKind::kHdf5, ContentKind::kHdf5},
      {"HDF5 after a user block", std::string(512, ' ') + "\x89HDF\r\n\x1A\n", ContentKind::kHdf5,
       ContentKind::kHdf5},
      {"MAT 5", MatlabHeader('\x01'), ContentKind::kMatlab5, ContentKind::kMatlab5},
      {"MAT 7.3", MatlabHeader('\x02'), ContentKind::kMatlab73, ContentKind::kMatlab73},
      {"NumPy", Npy("<f8", false, "(0,)", ""), ContentKind::kNpy, ContentKind::kNpy},
  };
}

// The second argument of SniffContent says whether the input is read as text; each head is checked
// both ways.
TEST(SniffContent, KnowsFormatsBySignatureAndBinaryDataByItsBytes) {
  for (const Head& head : Heads()) {
    SCOPED_TRACE(head.what);
    EXPECT_EQ(fpi_host::SniffContent(head.bytes, true), head.as_text);
    EXPECT_EQ(fpi_host::SniffContent(head.bytes, false), head.as_binary);
  }
}

// Builds an expected run with a detail, which the comparisons check with the name and samples.
SampleRun Run(std::string name, std::vector<double> samples, std::string detail = "") {
  SampleRun run(std::move(name), std::move(samples));
  run.SetDetail(std::move(detail));
  return run;
}

// Files and what each must give: its runs, or the start of one message.
struct Cases {
  // A case succeeds when `message` is empty; otherwise the outcome's message must begin with
  // `message` and its status must equal `status`.
  struct Case {
    std::string what, path;
    std::vector<std::string> columns;
    Runs expected;
    std::string message;
    fpi_host::ReadStatus status;
  };
  std::vector<Case> list;

  // A good case: no message, and its status is left value-initialised, as no check reads it.
  void Good(std::string what, std::string path, std::vector<std::string> columns, Runs runs) {
    list.push_back({std::move(what), std::move(path), std::move(columns), std::move(runs), "", {}});
  }
  void Bad(std::string what, const std::string& path, const std::string& message,
           std::vector<std::string> columns = {},
           fpi_host::ReadStatus status = fpi_host::ReadStatus::kBadData) {
    // Outcome messages begin with the file's path and ": ", so the expected prefix does too.
    list.push_back({std::move(what), path, std::move(columns), {}, path + ": " + message, status});
  }
  // A build without `library` gets a file of the format's signature.
  void NotBuilt(const std::string& head, const std::string& description, const char* library) {
    // The signature alone is written, so a build without the library must refuse the file by its
    // first bytes.
    const std::string path = host_test::WriteTemporaryFile("format", head);
    Bad(description, path,
        description + "; this build does not read it (built without " + library + ")");
  }
};

// A copy of the file at `path` of its first `share` of bytes.
[[maybe_unused]] std::string CutShort(const std::string& path, double share) {
  const std::string bytes = host_test::ReadFile(path);
  const auto kept = static_cast<std::size_t>(static_cast<double>(bytes.size()) * share);
  return host_test::WriteTemporaryFile("cut", bytes.substr(0, kept));
}

void AddNpyCases(Cases& cases) {
  const auto npy = [](const std::string& descr, bool fortran, const std::string& shape,
                      const std::string& data) {
    return host_test::WriteTemporaryFile("a.npy", Npy(descr, fortran, shape, data));
  };
  // Minus zero, a signalling NaN, the smallest subnormal and a large negative value check that
  // doubles pass through untouched.
  const std::vector<double> doubles = {1.5, -0.0, kSignallingNaN, 4.9e-324, -1e300};
  // A one-dimensional array gives one run with an empty name.
  cases.Good("npy <f8, in place", npy("<f8", false, "(5,)", Packed(doubles)), {},
             {Run("", doubles)});
  const std::vector<float> floats = {1.5f, -2.25f, 3e-8f, 1e30f};
  // Big-endian floats in C order: the first row is 1.5 and -2.25, so column 1 holds 1.5 and 3e-8,
  // each float widened exactly to a double.
  cases.Good("npy >f4, C order", npy(">f4", false, "(2, 2)", Packed(floats, true)), {},
             {Run("column 1", {1.5, static_cast<double>(3e-8f)}),
              Run("column 2", {-2.25, static_cast<double>(1e30f)})});
  // Fortran order stores a column at a time: shape (3, 2) puts 1, -2, 32767 in column 1 and
  // -32768, 0, 5 in column 2.
  const std::string ints =
      npy("<i2", true, "(3, 2)", Packed<std::int16_t>({1, -2, 32767, -32768, 0, 5}));
  // Columns chosen by name and by number come back in the order asked.
  cases.Good("npy <i2, Fortran order, columns chosen", ints, {"column 2", "1"},
             {Run("column 2", {-32768, 0, 5}), Run("column 1", {1, -2, 32767})});
  // The int64 minimum is -2^63, exact as a double; 2^53 + 1 lies halfway between two doubles and
  // rounds to the even one, 2^53.
  const std::vector<std::int64_t> longs = {std::numeric_limits<std::int64_t>::min(),
                                           (std::int64_t{1} << 53) + 1};
  cases.Good("npy >i8, rounded to the nearest", npy(">i8", false, "(2,)", Packed(longs, true)), {},
             {Run("", {-9223372036854775808.0, 9007199254740992.0})});
  // The shape promises 3 × 8 = 24 bytes of samples, but only two doubles follow.
  cases.Bad("npy cut short", npy("<f8", false, "(3,)", Packed<double>({1, 2})),
            "cut short: its header promises 24 bytes of samples, 16 follow");
  cases.Bad("npy of complex numbers", npy("<c16", false, "(1,)", std::string(16, '\0')),
            "a NumPy array of '<c16'; fpi_host reads floats and integers");
  cases.Bad("npy of 3 dimensions", npy("<f8", false, "(1, 1, 1)", Packed<double>({1})),
            "a NumPy array of 3 dimensions; fpi_host reads one or two");
  // The file of shape (3, 2) has two columns, so there is no column 3.
  cases.Bad("npy column missing", ints, "no column '3'", {"3"});
}

#if defined(FPI_HAVE_SNDFILE)
// The overloads pick the libsndfile writer for each sample type; the count is of items across all
// channels.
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
  // Frames, sample rate, channels, format, sections and seekable, in SF_INFO's order; only rate,
  // channels and format matter for writing.
  SF_INFO info = {0, rate, channels, format, 0, 0};
  SNDFILE* const file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // Every interleaved sample must be written.
  EXPECT_EQ(WriteSamples(file, samples), static_cast<sf_count_t>(samples.size()));
  // Closing lets libsndfile complete the file's header.
  sf_close(file);
  return path;
}

void AddSoundCases(Cases& cases) {
  // Interleaved stereo: channel 1 takes 0, -1, -32768 and channel 2 takes 1, 32767, 12345.
  const std::vector<short> shorts = {0, 1, -1, 32767, -32768, 12345};
  const std::string stereo = WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, shorts);
  const std::string flac = WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, shorts);
  // Integer PCM is scaled by a power of two, a float file read as stored.
  const auto pcm16 = [](std::vector<double> samples, int channel, const char* rate) {
    // 16-bit PCM is read scaled by 2^15: -32768 becomes exactly -1 and 32767 becomes 32767/32768.
    for (double& sample : samples) sample /= 32768;
    // Each sound run carries the sample rate as its detail, as in "48000 Hz".
    return Run("channel " + std::to_string(channel), samples, rate);
  };
  cases.Good("WAV, 16-bit stereo", stereo, {},
             {pcm16({0, -1, -32768}, 1, "48000 Hz"), pcm16({1, 32767, 12345}, 2, "48000 Hz")});
  // Channels chosen by name and number, in the order asked, from a FLAC file of the same samples.
  cases.Good("FLAC, 16-bit stereo, channels chosen", flac, {"channel 2", "1"},
             {pcm16({1, 32767, 12345}, 2, "44100 Hz"), pcm16({0, -1, -32768}, 1, "44100 Hz")});
  // libsndfile keeps the top 24 bits of an int written as 24-bit PCM.
  const std::vector<int> ints = {0x7FFFFF00, std::numeric_limits<int>::min(), 256, -256};
  cases.Good(
      "WAV, 24-bit mono", WriteSound(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 96000, ints), {},
      {Run("channel 1", {8388607.0 / 8388608, -1, 1.0 / 8388608, -1.0 / 8388608}, "96000 Hz")});
  const std::vector<float> floats = {1.5f, -0.25f, 1e-3f};
  // A float file's samples come back as stored, with no scaling.
  cases.Good("WAV, float mono", WriteSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, floats), {},
             {Run("channel 1", {1.5, -0.25, static_cast<double>(1e-3f)}, "8000 Hz")});
  cases.Bad("WAV, no such channel", stereo, "no channel 'channel 3'", {"channel 3"});
  // 30 bytes end inside the WAV header; the message continues after "(" with libsndfile's own
  // reason.
  cases.Bad("WAV cut in its header",
            host_test::WriteTemporaryFile("cut.wav", host_test::ReadFile(stereo).substr(0, 30)),
            "a WAV sound file that libsndfile cannot read (");
  // 3 × 8192 samples of random noise, which FLAC cannot shrink much, so cutting at half ends
  // inside the audio, past the header.
  std::vector<short> noise(std::size_t{3} * 8192);
  std::mt19937 random(25);
  for (short& sample : noise) sample = static_cast<short>(random());
  cases.Bad("FLAC cut short",
            CutShort(WriteSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, noise), 0.5),
            "cut short or damaged after ");
}
#else
void AddSoundCases(Cases& cases) {
  // Without libsndfile a WAV signature must be refused, naming the library.
  cases.NotBuilt(std::string("RIFF\0\0\0\0WAVE", 12), "a WAV sound file", "libsndfile");
}
#endif

#if defined(FPI_HAVE_HDF5)
// Writes `data`, of memory type `memory_type`, as the dataset `path` of
// `file_type`.
void WriteDataset(hid_t file, const char* path, hid_t file_type, hid_t memory_type,
                  std::vector<hsize_t> dims, const void* data) {
  // No dimensions give a scalar dataspace; otherwise the maximum dimensions equal the current
  // ones.
  const hid_t space = dims.empty()
                          ? H5Screate(H5S_SCALAR)
                          : H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
  // HDF5 converts the memory type to the file type while writing, so the big-endian float dataset
  // is stored as such.
  const hid_t dataset =
      H5Dcreate2(file, path, file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  EXPECT_GE(H5Dwrite(dataset, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), 0) << path;
  H5Dclose(dataset);
  H5Sclose(space);
}

void AddHdf5Cases(Cases& cases) {
  const std::string path = host_test::TemporaryPath("data.h5");
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  // The group /g is created and closed at once, only so that datasets can be placed under it.
  H5Gclose(H5Gcreate2(file, "/g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  const std::vector<double> doubles = {1.5, -0.0, kSignallingNaN, 1e-310};
  const std::vector<std::int16_t> matrix = {1, 2, 3, -4, 5, -32768};
  const std::vector<float> floats = {0.1f, -3.5f};
  WriteDataset(file, "/a", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {4}, doubles.data());
  WriteDataset(file, "/g/m", H5T_STD_I16LE, H5T_NATIVE_SHORT, {2, 3}, matrix.data());
  WriteDataset(file, "/g/be", H5T_IEEE_F32BE, H5T_NATIVE_FLOAT, {2}, floats.data());
  // A scalar dataset, one element taken from `doubles`, which the reader must not list as a run.
  WriteDataset(file, "/scalar", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {}, doubles.data());
  // A dataset of zero elements; a zero dimension is not the same as no dimensions.
  WriteDataset(file, "/empty", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0}, doubles.data());
  H5Fclose(file);
  const SampleRun a = Run("/a", doubles);
  const SampleRun be = Run("/g/be", {static_cast<double>(0.1f), -3.5});
  // /scalar and /empty are left out of the full listing; the 2 × 3 matrix stored by rows {1, 2, 3}
  // and {-4, 5, -32768} gives columns {1, -4}, {2, 5} and {3, -32768}.
  cases.Good("HDF5: 1-D and 2-D datasets, groups, every run", path, {},
             {a, be, Run("/g/m column 1", {1, -4}), Run("/g/m column 2", {2, 5}),
              Run("/g/m column 3", {3, -32768})});
  // A path without its leading slash still finds /g/be, and runs come in the order asked.
  cases.Good("HDF5: datasets chosen by path", path, {"g/be", "/a"}, {be, a});
  cases.Bad("HDF5: a scalar is no run", path, "no dataset '/scalar'", {"/scalar"});
  // Chosen by name, an empty dataset is an error rather than being skipped.
  cases.Bad("HDF5: an empty dataset chosen", path, "/empty: no samples", {"/empty"});
  cases.Bad("HDF5 cut short", CutShort(path, 0.5),
            "an HDF5 file that cannot be opened (cut short or damaged)");
  // A header that promises more columns than memory can name, and no data.
  const std::string huge = host_test::TemporaryPath("huge.h5");
  const hid_t huge_file = H5Fcreate(huge.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  // 2 × 2^60 doubles are far more than a vector can hold.
  const hsize_t dims[2] = {2, hsize_t{1} << 60};  // beyond what a vector can hold
  // Chunked storage allocates chunks only when written, so the file stays small though it declares
  // this size.
  const hsize_t chunk[2] = {1, hsize_t{1} << 20};
  const hid_t space = H5Screate_simple(2, dims, nullptr);
  const hid_t chunked = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(chunked, 2, chunk);
  H5Dclose(
      H5Dcreate2(huge_file, "/huge", H5T_IEEE_F64LE, space, H5P_DEFAULT, chunked, H5P_DEFAULT));
  H5Pclose(chunked);
  H5Sclose(space);
  H5Fclose(huge_file);
  // The reader must give up with kOutOfMemory before taking any sample.
  cases.Bad("HDF5: columns beyond memory", huge, "not enough memory after 0 samples", {},
            fpi_host::ReadStatus::kOutOfMemory);
}
#else
void AddHdf5Cases(Cases& cases) { cases.NotBuilt("\x89HDF\r\n\x1A\n", "an HDF5 file", "HDF5"); }
#endif

#if defined(FPI_HAVE_MATIO)
// Writes a rows × columns variable; matio takes the data pointer as non-const but only reads it
// here.
void WriteVariable(mat_t* file, const char* name, matio_classes type_class, matio_types type,
                   std::size_t rows, std::size_t columns, const void* data,
                   matio_compression compression) {
  std::size_t dims[2] = {rows, columns};
  matvar_t* const variable =
      Mat_VarCreate(name, type_class, type, 2, dims, const_cast<void*>(data), 0);
  EXPECT_EQ(Mat_VarWrite(file, variable, compression), 0) << name;
  Mat_VarFree(variable);
}

void AddMatlabCases(Cases& cases) {
  // The same variables are written and read in both MAT-file versions.
  for (const mat_ft version : {MAT_FT_MAT5, MAT_FT_MAT73}) {
    const std::string what = version == MAT_FT_MAT5 ? "MAT 5" : "MAT 7.3";
    const std::string path = host_test::TemporaryPath("data.mat");
    mat_t* const file = Mat_CreateVer(path.c_str(), nullptr, version);
    const std::vector<double> row = {1.5, -0.0, 1e300, -2};
    // MAT-files store matrices a column at a time, so this 2 × 2 has columns {1, 2} and {-3,
    // 2147483647}.
    const std::vector<std::int32_t> matrix = {1, 2, -3, 2147483647};  // a column at a time
    const std::vector<float> column = {0.1f, -2.5f, 3};
    // Written in the order of their names, the order 7.3 (an HDF5 group) keeps.
    WriteVariable(file, "dt", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, row.data(), MAT_COMPRESSION_NONE);
    // Compressed with zlib, so the reader must cope with compressed variables too.
    WriteVariable(file, "f", MAT_C_SINGLE, MAT_T_SINGLE, 3, 1, column.data(), MAT_COMPRESSION_ZLIB);
    WriteVariable(file, "m", MAT_C_INT32, MAT_T_INT32, 2, 2, matrix.data(), MAT_COMPRESSION_NONE);
    WriteVariable(file, "row", MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 4, row.data(), MAT_COMPRESSION_NONE);
    Mat_Close(file);
    const SampleRun f = Run("f", {static_cast<double>(0.1f), -2.5, 3});
    cases.Good(
        what + ": vectors and a matrix's columns, no scalar", path, {},
        {f, Run("m column 1", {1, 2}), Run("m column 2", {-3, 2147483647}), Run("row", row)});
    cases.Good(what + ": variables chosen", path, {"row", "f"}, {Run("row", row), f});
    // A file cut to three quarters must be refused with a message that depends on the version.
    cases.Bad(what + " cut short", CutShort(path, 0.75),
              version == MAT_FT_MAT5
                  ? "a MATLAB 5 MAT-file whose variables cannot be listed (cut short or damaged)"
                  : "a MATLAB 7.3 MAT-file that matio cannot open (cut short or damaged)");
  }
}
#else
void AddMatlabCases(Cases& cases) {
  // Without matio a MAT 5 signature must be refused, naming the library.
  cases.NotBuilt(MatlabHeader('\x01'), "a MATLAB 5 MAT-file", "matio");
}
#endif

// Runs as compared: name, detail and every sample's bits.
std::vector<std::string> Shown(const Runs& runs) {
  std::vector<std::string> shown;
  for (const SampleRun& run : runs) {
    shown.push_back(run.Column() + " (" + run.Detail() + "):");
    for (std::size_t i = 0; i < run.Size(); ++i)
      shown.back() += " " + std::to_string(Bits(run.Data()[i]));
  }
  return shown;
}

// Every case comes from the format builders above, for whichever libraries the build has.
TEST(ReadCapture, ReadsEachFormatBitForBitOrSaysInOneLineWhyNot) {
  Cases cases;
  AddNpyCases(cases);
  AddSoundCases(cases);
  AddHdf5Cases(cases);
  AddMatlabCases(cases);
  for (const Cases::Case& c : cases.list) {
    SCOPED_TRACE(c.what);
    // Only the column choice is set; all else is the default layout.
    fpi_host::TextLayout layout;
    layout.columns = c.columns;
    Runs runs;
    // The format is recognised from the file's content, even though text input is asked for.
    const fpi_host::ReadOutcome outcome = fpi_host::ReadCapture(
        fpi_host::CaptureInput(c.path), fpi_host::SampleFormat::kText, layout, runs);
    // A good case must give kOk; a bad one the status it names, kBadData unless set.
    EXPECT_EQ(outcome.status, c.message.empty() ? fpi_host::ReadStatus::kOk : c.status);
    // Bad cases expect no runs, so a refused file must leave `runs` empty.
    EXPECT_EQ(Shown(runs), Shown(c.expected));
    // Only the start is compared, as some messages end in a library's own words.
    EXPECT_EQ(outcome.message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << outcome.message;
  }
}

}  // namespace
