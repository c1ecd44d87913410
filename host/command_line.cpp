/*
 * Parses the host's command line with CLI11 into a Request: one of info, run, check or sniff, or
 * help, version or a usage error. Parser ties each option to a field of the request it fills, with
 * validators that refuse text CLI11 would otherwise accept. After parsing, the Settle methods turn
 * the option text they kept into numbers and refuse combinations that make no sense.
 * ParseCommandLine sets aside whatever follows a "--" after run before CLI11 sees the line, and
 * adds it back to run's arguments afterwards. The help text is built once, with fixed usage and
 * rules text around CLI11's listing of run's and check's options.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>
#include <system_error>
#include <utility>

#include "display_text.h"
#include "format_reader.h"
#include "fpi_version.h"
#include "threads.h"

namespace fpi_host {
namespace {

constexpr const char kUsage[] =
    "Usage: fpi_host info PLUGIN\n"
    "       fpi_host run [OPTION...] PLUGIN [FILE...]\n"
    "       fpi_host check [OPTION...] PLUGIN\n"
    "       fpi_host check --list\n"
    "       fpi_host sniff [OPTION...] [FILE...]\n"
    "       fpi_host --help | --version\n"
    "\n"
    "A stand-in host for function plug-ins of the interface \"fpi_1.0\".\n"
    "PLUGIN is the plug-in file's path; a bare file name means the file in the\n"
    "working directory.\n"
    "\n"
    "  info  show the plug-in's information table, availability and parameter label\n"
    "  run   run the plug-in on each FILE (none, or '-': standard input, at most\n"
    "        once) and print the plug-in's report for every run of samples\n"
    "  check run the checks of the interface's rules on the plug-in, each in a\n"
    "        process of its own under a time limit, and report pass, FAIL or warn\n"
    "        a check, with what was seen\n"
    "  sniff show where run finds the table in each FILE: the separator, the\n"
    "        decimal mark, the lines of the header, units and first row, and\n"
    "        which columns become runs; takes --skip, --decimal-comma, --flat\n";

constexpr const char kInputRulesAndStatuses[] =
    "Text input is a table: each line a row, its fields the columns, and every\n"
    "column of numbers one run. Where the table lies is found from the head of\n"
    "the file: settings, a title, '#' and ';' lines above it are passed over;\n"
    "the line right above it is the header naming the columns, with a units row\n"
    "under it if there is one; columns of text or of nothing are left out, those\n"
    "of text named on standard error; an empty cell is a missing value, counted\n"
    "in the run's heading. Fields are separated by a comma, a semicolon, tabs or\n"
    "white space; a decimal comma is seen after a semicolon, tabs or blanks. A\n"
    "head that shows no such table is read by its first line: a comma if it has\n"
    "one, else a semicolon, else white space, and a header if it is not all\n"
    "numbers. A field in double quotes may hold the separator, and \"\" for a\n"
    "quote. A single column, or a single line of numbers, is one run. nan, inf\n"
    "and a leading '+' are accepted. Every file is read and checked before the\n"
    "plug-in is called. Binary files are mapped, not copied, and text is read a\n"
    "block at a time on every core: a capture may be as large as the machine can\n"
    "address. On a terminal, inputs of more than 256 MB in all show their\n"
    "progress on standard error.\n"
    "\n"
    "Sound files (WAV, FLAC, AIFF, ...: a run a channel), HDF5 and MAT-files (a\n"
    "run a vector or a matrix column) and NumPy .npy files are known by their\n"
    "content, whatever their name; --column takes a channel, a dataset's path or\n"
    "a variable. --version lists the formats this build reads. Binary data given\n"
    "as text, and any such format given as --binary, is refused.\n"
    "\n"
    "Exit status:\n"
    "  0  success; for check, no check failed\n"
    "  1  plug-in or file failure: the plug-in does not load, lacks an entry point,\n"
    "     reports another interface or is unavailable, returns a pointer outside\n"
    "     its output buffer or writes outside its record; a file cannot be read;\n"
    "     not enough memory for the samples; the output cannot be written;\n"
    "     for check, a check failed\n"
    "  2  usage error, or bad data: a token that is not a number or is out of\n"
    "     range, a quote not closed on its line, a row of another width than the\n"
    "     table's, a column that does not exist or holds text, a run without\n"
    "     samples, no table of numbers, a binary input whose size is not a\n"
    "     multiple of 8 bytes, a file of another format that is damaged or that\n"
    "     this build does not read\n";

// The usage and the input rules are fixed text; the options in between are
// CLI11's own listing of the ones `run` was given, so that they cannot drift
// apart from what is parsed.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    // run's groups are listed in full; from check's listing, everything up to and including the
    // first blank line is cut, since run's listing already holds those options.
    std::string options = make_groups(app->get_subcommand("run"), CLI::AppFormatMode::Normal);
    // The general options come with the first; only the check's own follow.
    const std::string check_options =
        make_groups(app->get_subcommand("check"), CLI::AppFormatMode::Normal);
    options += check_options.substr(check_options.find("\n\n") + 2);
    // CLI11 ends every group with two line ends; one blank line is enough.
    for (std::size_t at = 0; (at = options.find("\n\n\n", at)) != std::string::npos;) {
      options.erase(at, 1);
    }
    // The result is the usage text, then the options, then the input rules and exit statuses.
    return std::string(kUsage) + options + kInputRulesAndStatuses;
  }
};

// A plain decimal number: CLI11's own conversion would take "-1" for the
// largest count and "010" for eight.
bool ReadWholeNumber(const std::string& text, std::size_t& number) {
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, number);
  // from_chars in base 10 takes no sign and no leading blank, so "-1" and " 5" fail; "010" reads
  // as ten; trailing text such as "5x" and values that overflow both fail.
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// Standard input can be read once: a second '-' would be a silent empty run.
constexpr const char kStandardInputTwice[] = "standard input ('-') named more than once";
bool NamesStandardInputTwice(const std::vector<std::string>& inputs) {
  // Two or more inputs that NamesStandardInput accepts are refused; one is allowed.
  return std::count_if(inputs.begin(), inputs.end(), NamesStandardInput) > 1;
}

std::string CheckLineCount(const std::string& text) {
  std::size_t count = 0;
  // As a CLI11 validator, it returns empty text to accept; the number itself is read again later
  // by a Settle method.
  return ReadWholeNumber(text, count) ? "" : "needs a number of lines, not '" + text + "'";
}

// More threads than this only wait on one another.
constexpr std::size_t kMostThreads = 256;

std::string CheckThreads(const std::string& text) {
  std::size_t threads = 0;
  // Accepts only 1 to 256; "0" and "257" fail with the message below.
  if (ReadWholeNumber(text, threads) && threads >= 1 && threads <= kMostThreads) return "";
  return "needs a number of threads from 1 to " + std::to_string(kMostThreads) + ", not '" + text +
         "'";
}

std::string CheckSeconds(const std::string& text) {
  std::size_t seconds = 0;
  // The range 1 to 3600 is what SettleCheck relies on when it narrows the value to unsigned.
  if (ReadWholeNumber(text, seconds) && seconds >= 1 && seconds <= 3600) return "";
  return "needs a whole number of seconds from 1 to 3600, not '" + text + "'";
}

std::string CheckColumn(const std::string& column) {
  // An empty column, or one made only of zeros such as "0" or "000", is refused since columns
  // count from 1; any other text, a number or a name, passes here.
  if (column.empty() || column.find_first_not_of('0') == std::string::npos) {
    return "needs a column number from 1 or a name";
  }
  return "";
}

// The whole command line as CLI11 sees it, and where it puts what it reads.
struct Parser {
  CLI::App app{"", "fpi_host"};
  CLI::App* info = nullptr;
  CLI::App* run = nullptr;
  CLI::App* check = nullptr;
  CLI::App* sniff = nullptr;
  InfoRequest info_request;
  SniffRequest sniff_request;
  // Options that take a number are kept as text so that their validators see what was typed; "0"
  // and "30" are what the Settle methods read when the option is absent.
  std::string sniff_skip_lines = "0";
  RunRequest run_request;
  CheckRequest check_request;
  std::string time_limit = "30";
  std::string skip_lines = "0";
  std::string threads;                     // none: the cores this process may use
  std::vector<std::string> run_arguments;  // PLUGIN [FILE...]
  // These three flags become the format, encoding and form enums in SettleRun.
  bool csv = false;
  bool binary = false;
  bool raw = false;

  Parser() {
    app.formatter(std::make_shared<HelpFormatter>());
    // Paths such as /tmp/x.csv are files on every platform, never options.
    app.allow_windows_style_options(false);
    // Exactly one subcommand is required, so after parsing, ParseCommandLine finds that only one
    // of them was parsed.
    app.require_subcommand(1);
    app.set_version_flag("--version", "", "Print the host's version and exit");
    info = app.add_subcommand("info", "show the plug-in's information table");
    info->add_option("PLUGIN", info_request.plugin, "the plug-in file")->required();
    run = app.add_subcommand("run", "run the plug-in on files");
    TextLayout& layout = run_request.layout;
    constexpr const char kTables[] = "Options of run (anywhere on the line; '--' ends them)";
    // allow_extra_args(false) makes each --column take a single value, so several columns need the
    // option repeated; they are kept in the order given.
    run->add_option("--column", layout.columns,
                    "keep only this column (a number from 1, or a header's\n"
                    "name, a channel, a dataset path or a variable); repeat\n"
                    "it for several, reported in that order")
        ->type_name("N|NAME")
        ->allow_extra_args(false)
        ->check(CLI::Validator(CheckColumn, "", "column"))
        ->group(kTables);
    run->add_flag("--flat", layout.flat, "every number of a file, in reading order, is one run")
        ->group(kTables);
    run->add_option("--skip", skip_lines, "pass over the first N lines of every file")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)  // as a wrapper may rely on
        ->check(CLI::Validator(CheckLineCount, "", "line count"))
        ->group(kTables);
    run->add_flag("--decimal-comma", layout.decimal_comma,
                  "',' is the decimal mark; only white space, tabs and ';' separate")
        ->group(kTables);
    run->add_flag("--csv", csv, "write file,column,count,mean,sdev,ptp lines, not reports")
        ->group(kTables);
    run->add_flag("--binary", binary, "inputs are raw little-endian 64-bit doubles, one run a file")
        ->group(kTables);
    run->add_flag("--raw", raw, "write the plug-in's report bytes unchanged instead of UTF-8")
        ->group(kTables);
    run->add_flag("--quiet", run_request.quiet, "show no progress while reading")->group(kTables);
    run->add_option("--threads", threads,
                    "read text on N threads (default: the cores this process may use)")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(CheckThreads, "", "threads"))
        ->group(kTables);
    // Every word that is not an option lands here in order; SettleRun takes the first as the
    // plug-in and the rest as files, and the empty group keeps it out of the help.
    run->add_option("PLUGIN FILE", run_arguments)->group("");

    check = app.add_subcommand("check", "check the plug-in against the interface's rules");
    CheckRequest& checks = check_request;
    constexpr const char kChecks[] = "Options of check";
    check
        ->add_flag("--only-failed", checks.only_failed,
                   "show only the checks that fail, and the summary")
        ->group(kChecks);
    check->add_option("--filter", checks.filter, "run only this check, or this group of checks")
        ->type_name("NAME")
        ->group(kChecks);
    check->add_flag("--list", checks.list, "name every check and what it looks at, run none")
        ->group(kChecks);
    check->add_option("--junit", checks.junit, "also write the results as JUnit XML to FILE")
        ->type_name("FILE")
        ->group(kChecks);
    check->add_option("--time-limit", time_limit, "seconds each check may take (default 30)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(CheckSeconds, "", "seconds"))
        ->group(kChecks);
    check
        ->add_flag("--in-process", checks.in_process,
                   "run the checks in this process, to debug one: a crash ends it")
        ->group(kChecks);
    // Left empty when only --list is given; SettleCheck decides whether it is needed.
    check->add_option("PLUGIN", checks.plugin)->group("");

    sniff = app.add_subcommand("sniff", "show where run finds the table in each file");
    // sniff's options have no description and are missing from the help listing, which takes only
    // run's and check's groups; the usage text names them instead.
    sniff->add_option("--skip", sniff_skip_lines)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(CLI::Validator(CheckLineCount, "", "line count"));
    sniff->add_flag("--decimal-comma", sniff_request.layout.decimal_comma);
    sniff->add_flag("--flat", sniff_request.layout.flat);
    sniff->add_option("FILE", sniff_request.inputs);
  }

  Request SettleSniff() {
    SniffRequest& request = sniff_request;
    // The result goes unchecked because the validator has already accepted the text, or it is
    // still the default "0".
    ReadWholeNumber(sniff_skip_lines, request.layout.skip_lines);
    if (NamesStandardInputTwice(request.inputs)) return UsageError{kStandardInputTwice};
    return std::move(request);
  }

  Request SettleCheck() {
    CheckRequest& request = check_request;
    std::size_t seconds = 0;
    // The validator has kept the value within 1 to 3600, so it fits in unsigned.
    ReadWholeNumber(time_limit, seconds);
    request.time_limit_seconds = static_cast<unsigned>(seconds);
    // --list needs no plug-in and takes no notice of the filter.
    if (request.plugin.empty() && !request.list) return UsageError{"check needs a PLUGIN"};
    if (!request.list && !SelectsAnyCheck(request.filter)) {
      return UsageError{"no check is named '" + SafeInputText(request.filter) +
                        "' (fpi_host check --list names them)"};
    }
    return std::move(request);
  }

  // Settles the run request from what was parsed. Options may follow the
  // plug-in's path too, so that a wrapper can put the path first and pass
  // the user's arguments behind it.
  Request SettleRun() {
    RunRequest& request = run_request;
    request.format = binary ? SampleFormat::kBinary : SampleFormat::kText;
    request.encoding = raw ? ReportEncoding::kRaw : ReportEncoding::kUtf8;
    request.form = csv ? ResultForm::kCsv : ResultForm::kReports;
    ReadWholeNumber(skip_lines, request.layout.skip_lines);
    // When --threads is absent, its text is empty: from_chars fails without writing, so the
    // UsableCores value stays.
    request.threads = UsableCores();
    ReadWholeNumber(threads, request.threads);
    if (run_arguments.empty()) return UsageError{"run needs a PLUGIN"};
    request.plugin = run_arguments.front();
    request.inputs.assign(run_arguments.begin() + 1, run_arguments.end());
    if (NamesStandardInputTwice(request.inputs)) return UsageError{kStandardInputTwice};
    // Options that only shape text tables make no sense for binary input,
    // nor columns for a run that is the whole file: refusing them beats
    // ignoring what the user asked for.
    const TextLayout& layout = request.layout;
    // For example, "run --binary --skip 2 P f" is refused here rather than running with the skip
    // ignored.
    if (binary &&
        (!layout.columns.empty() || layout.flat || layout.skip_lines > 0 || layout.decimal_comma)) {
      return UsageError{"--binary input has no lines, fields or columns"};
    }
    if (layout.flat && !layout.columns.empty()) {
      return UsageError{"--flat reads one run a file; it has no columns to choose"};
    }
    return std::move(request);
  }
};

}  // namespace

Request ParseCommandLine(std::vector<std::string> arguments) {
  // An empty list is refused before CLI11 would ask for a subcommand.
  if (arguments.empty()) return UsageError{"no command given"};
  Parser parser;
  // CLI11 hands what follows a "--" inside a subcommand back to the main
  // command, which has no files: they are set apart here instead.
  std::vector<std::string> after_marker;
  // Only when run is the first word: "run P a -- -b" makes -b a file after a, where CLI11 would
  // take it for an option.
  if (arguments.front() == "run") {
    const auto marker = std::find(arguments.begin() + 1, arguments.end(), "--");
    if (marker != arguments.end()) {
      after_marker.assign(marker + 1, arguments.end());
      arguments.erase(marker, arguments.end());
    }
  }
  std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them from the back
  // The vector is a copy taken by value, so reversing and erasing leave the caller's arguments
  // untouched.
  try {
    parser.app.parse(arguments);
  } catch (const CLI::CallForHelp&) {
    return ShowHelp{};
  } catch (const CLI::CallForVersion&) {
    return ShowVersion{};
  } catch (const CLI::ParseError& error) {
    return UsageError{error.what()};
  }
  // Since exactly one subcommand was parsed, the final fallthrough is run.
  if (parser.info->parsed()) return std::move(parser.info_request);
  if (parser.check->parsed()) return parser.SettleCheck();
  if (parser.sniff->parsed()) return parser.SettleSniff();
  // Words after "--" come after all the other positional words, so they are always read as files,
  // never as the plug-in unless nothing came before them.
  parser.run_arguments.insert(parser.run_arguments.end(), after_marker.begin(), after_marker.end());
  return parser.SettleRun();
}

const std::string& HelpText() {
  // Built on first use from a fresh Parser, so the listing matches what ParseCommandLine parses; a
  // function-local static is initialized once, even with several threads.
  static const std::string kHelpText = Parser().app.help();
  return kHelpText;
}

std::string VersionText() {
  // FPI_VERSION_TEXT and FPI_COPYRIGHT join the adjacent literals into one at compile time; the
  // formats this build reads follow them.
  return "fpi_host " FPI_VERSION_TEXT "\n" FPI_COPYRIGHT "\n" + ReadableFormatsText();
}

std::string UsageMessage(const std::string& problem) {
  // The problem comes first, then a blank line, then the full help.
  return "fpi_host: " + problem + "\n\n" + HelpText();
}

}  // namespace fpi_host
