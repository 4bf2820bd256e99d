// tavoc: the script compiler, packer and lister for game authors.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/container.h"
#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "compiler/config_text.h"
#include "platform/fs.h"
#include "platform/text_codec.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  tavoc compile [options] FILE.S...\n"
    "  tavoc pack [--scramble] -o tv_scr.tvo FILE.CMP...\n"
    "  tavoc dump FILE.CMP | ARCHIVE.tvo[:NAME]\n"
    "  tavoc config dump _CONFIG.TVO > game.toml\n"
    "  tavoc config make game.toml -o _CONFIG.TVO\n"
    "  tavoc --help\n";

const char kHelp[] =
    "tavoc compiles TAVO script sources (NAME.S) into compiled scripts (NAME.CMP),\n"
    "packs compiled scripts into the script archive, and lists compiled scripts.\n"
    "\n"
    "tavoc compile [options] FILE.S...\n"
    "  Compiles each source; NAME.CMP goes beside it unless -o is given.\n"
    "  Messages go to stderr as NAME.S(LINE): message, in UTF-8, with lines\n"
    "  counted from 1; most are followed by a line saying it in English. GO,\n"
    "  JMP, CHAIN, CALL and CALL2 targets are checked across all the sources\n"
    "  given: a label its script lacks is an error. The exit status is 1 when\n"
    "  an error was reported or a script could not be compiled (the compiled\n"
    "  files are still written);\n"
    "  warnings (\"警告: \") leave it 0. Script names are Shift-JIS inside the\n"
    "  compiled scripts and archives: a file name needs a Shift-JIS form.\n"
    "  The global defines come from _DEF.S beside the first source (or --def);\n"
    "  without it the first script fails and the rest compile without defines.\n"
    "  -o DIR                  write the compiled files into DIR\n"
    "  --force                 compile even when NAME.CMP is newer than NAME.S\n"
    "  --utf8                  sources are UTF-8 (a UTF-8 byte-order mark is always\n"
    "                          recognised); characters without a Shift-JIS form are\n"
    "                          errors naming their line\n"
    "  --def FILE              the _DEF source to read the global defines from\n"
    "  --config FILE           take the settings below from the game's _CONFIG.TVO\n"
    "                          (byte 524 TextWaitMode, byte 526 SpeakerBracketMode)\n"
    "  --text-wait-mode N      0: a click wait after every text line (default);\n"
    "                          1: inert waits; 2: inert waits, a blank line after\n"
    "                          text waits for a click\n"
    "  --bracket-mode N        lines starting with 【: 0 text (default), 1 the name\n"
    "                          inside the brackets becomes the speaker, 2 the whole\n"
    "                          line becomes the speaker\n"
    "\n"
    "tavoc pack [--scramble] -o tv_scr.tvo FILE.CMP...\n"
    "  Writes the script archive (TVN0; TVE0 with --scramble) from compiled\n"
    "  scripts, in the order given; entries are named after the files. Every\n"
    "  jump is checked against the scripts and labels of the archive: a missing\n"
    "  label gives status 1 (the archive is still written).\n"
    "\n"
    "tavoc dump FILE.CMP | ARCHIVE.tvo[:NAME]\n"
    "  Lists a compiled script: every record with its line, kind and operands,\n"
    "  then its strings and labels. Exit status 1 when the data is damaged.\n"
    "\n"
    "tavoc config dump _CONFIG.TVO\n"
    "  Writes the game's settings record as a commented text on stdout: one\n"
    "  \"name = value\" line per field, each with its byte offset, type and\n"
    "  allowed values. Texts are UTF-8 (\\xHH for record bytes without a\n"
    "  Shift-JIS form); bytes no field covers are kept as reserved_0xOFFSET lines.\n"
    "  A record made back from the text is the same byte for byte.\n"
    "\n"
    "tavoc config make TEXT -o _CONFIG.TVO\n"
    "  Writes the record from such a text; a field left out is 0. Messages go to\n"
    "  stderr as TEXT:LINE: error: ... or TEXT:LINE: warning: .... Unknown names,\n"
    "  malformed lines and values outside a field's range are errors: exit status\n"
    "  1 and nothing is written. Values that leave the game unplayable (font size\n"
    "  0, no text area, every volume 0) are warnings; the record is written.\n";

// Returns 2 so that wrong usage is told apart from the status 1 that the commands use for failed
// work; a null `what` prints only the usage text.
int UsageError(const char* what) {
  if (what) std::fprintf(stderr, "tavoc: %s\n", what);
  std::fputs(kUsage, stderr);
  return 2;
}

// The whole text must be a decimal number from 0 to 255: "" fails because end == text, "12x" fails
// because *end is not 0, and "300" or "-1" fail the range check. strtol skips leading blanks, so "
// 5" still gives 5.
bool ParseSetting(const char* text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < 0 || v > 255) return false;
  *out = static_cast<int>(v);
  return true;
}

// The diagnostics in gCompile accumulate across every script compiled in this run, so callers pass
// the count taken before their step and only the new ones are printed. Each is printed converted
// from Shift-JIS to UTF-8, followed by its English line when that line is not empty.
void PrintDiagnostics(size_t from) {
  for (size_t i = from; i < gCompile.diagnostics.size(); ++i) {
    const CompileDiagnostic& d = gCompile.diagnostics[i];
    std::fprintf(stderr, "%s\n", kit::SjisToUtf8(FormatDiagnostic(d)).c_str());
    std::string english = FormatDiagnosticEnglish(d);
    if (!english.empty()) std::fprintf(stderr, "%s\n", kit::SjisToUtf8(english).c_str());
  }
}

// Errors among the diagnostics from `from` on.
bool AnyError(size_t from) {
  for (size_t k = from; k < gCompile.diagnostics.size(); ++k)
    if (!gCompile.diagnostics[k].warning) return true;
  return false;
}

// Runs every source through CompileScript in turn on the shared gCompile state, then calls
// CheckTargets once after the loop so that jumps can be checked across all the sources. A failure
// on one file marks the status but never stops the loop.
int Compile(int argc, char** argv) {
  static const option kOptions[] = {
      {"force", no_argument, nullptr, 'f'},       {"utf8", no_argument, nullptr, 'u'},
      {"def", required_argument, nullptr, 'd'},   {"config", required_argument, nullptr, 'c'},
      {"text-wait-mode", required_argument, nullptr, 'w'},
      {"bracket-mode", required_argument, nullptr, 'b'},
      {"help", no_argument, nullptr, 'h'},        {nullptr, 0, nullptr, 0}};
  // Reset comes before option parsing, so the fields that the options fill in below are not
  // touched by it.
  ResetCompiler();
  bool force = false;
  // -1 means the option was not given; the value from --config, or 0, is used then.
  int waitMode = -1, bracketMode = -1;
  std::string config;
  int c;
  // The command name sits in argv[0] and is skipped by getopt_long like a program name, since
  // optind starts at 1.
  while ((c = getopt_long(argc, argv, "o:", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'o': gCompile.outputDir = optarg; break;
      case 'f': force = true; break;
      case 'u': gCompile.assumeUtf8 = true; break;
      case 'd': gCompile.defPath = optarg; break;
      case 'c': config = optarg; break;
      case 'w':
        if (!ParseSetting(optarg, &waitMode)) return UsageError("--text-wait-mode takes a number 0 to 255");
        break;
      case 'b':
        if (!ParseSetting(optarg, &bracketMode)) return UsageError("--bracket-mode takes a number 0 to 255");
        break;
      case 'h': std::fputs(kHelp, stdout); return 0;
      default: return UsageError(nullptr);
    }
  }
  if (optind >= argc) return UsageError("compile needs at least one FILE.S");
  int textWait = 0, bracket = 0;
  if (!config.empty()) {
    std::vector<uint8_t> bytes;
    if (!kit::ReadFileBytes(config, &bytes)) {
      std::fprintf(stderr, "tavoc: cannot read %s\n", config.c_str());
      return 1;
    }
    // A shorter settings file reads as zeros beyond its end.
    if (bytes.size() > 524) textWait = bytes[524];
    if (bytes.size() > 526) bracket = bytes[526];
  }
  // Command-line values win over the settings file: with byte 524 = 2 and --text-wait-mode 0, the
  // setting is 0.
  if (waitMode >= 0) textWait = waitMode;
  if (bracketMode >= 0) bracket = bracketMode;
  SetCompileSettings(textWait, bracket);
  // The output directory is made once, before any source is compiled; if that fails, nothing is
  // compiled.
  if (!gCompile.outputDir.empty() && !kit::MakeDirectory(gCompile.outputDir)) {
    std::fprintf(stderr, "tavoc: cannot make %s\n", gCompile.outputDir.c_str());
    return 1;
  }

  bool failed = false;
  for (int i = optind; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    std::string ext = path.extension().string();
    // Only the last extension counts and only these two spellings pass, so "A.S.bak" and "A.src"
    // are reported and skipped.
    if (ext != ".S" && ext != ".s") {
      std::fprintf(stderr, "tavoc: %s: not a script source (NAME.S)\n", argv[i]);
      failed = true;
      continue;
    }
    std::string name = path.stem().string();
    // The compiler names scripts in Shift-JIS, as JMP and CALL will.
    std::string sjisName;
    if (!kit::Utf8ToSjis(name, &sjisName)) {
      std::fprintf(stderr, "tavoc: %s: the name has no Shift-JIS form\n", argv[i]);
      failed = true;
      continue;
    }
    // Set per file, so each script is looked up beside its own path; a bare "A.S" gives ".".
    gCompile.sourceDir = path.has_parent_path() ? path.parent_path().string() : ".";
    // Index of the first diagnostic from this script, used both to print just its messages and to
    // look for errors among them.
    size_t before = gCompile.diagnostics.size();
    // Passes 2 when --force was given and 1 otherwise.
    int r = CompileScript(sjisName, force ? 2 : 1);
    PrintDiagnostics(before);
    if (AnyError(before)) failed = true;
    // When the compile succeeded with gCompile.upToDate set, NoteCompiledLabels gets the name and
    // the path of the existing compiled file, before CheckTargets runs after the loop.
    if (r == 0 && gCompile.upToDate)
      NoteCompiledLabels(sjisName, CompiledPathFor(FindScriptSource(gCompile.sourceDir, sjisName)));
    // A non-zero result always fails the run; gCompile.failure picks the message, and any failure
    // kind other than the two named ones is reported as a write failure.
    if (r != 0) {
      failed = true;
      switch (gCompile.failure) {
        case CompileFailure::kNoDef:
          std::fprintf(stderr, "%s.S: no _DEF.S found (in %s); not compiled\n", name.c_str(),
                       gCompile.defPath.empty() ? gCompile.sourceDir.c_str() : gCompile.defPath.c_str());
          break;
        case CompileFailure::kNoSource:
          std::fprintf(stderr, "tavoc: %s: cannot read the source\n", argv[i]);
          break;
        default:
          std::fprintf(stderr, "tavoc: %s: cannot write %s\n", argv[i],
                       CompiledPathFor(FindScriptSource(gCompile.sourceDir, sjisName)).c_str());
          break;
      }
    }
  }
  // Jumps are checked once every script given is known.
  size_t before = gCompile.diagnostics.size();
  CheckTargets();
  PrintDiagnostics(before);
  if (AnyError(before)) failed = true;
  return failed ? 1 : 0;
}

// Writes the archive first and only then checks the jumps, so the archive exists even when the
// check finds errors.
int Pack(int argc, char** argv) {
  static const option kOptions[] = {{"scramble", no_argument, nullptr, 's'}, {nullptr, 0, nullptr, 0}};
  bool scramble = false;
  std::string out;
  int c;
  while ((c = getopt_long(argc, argv, "o:", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'o': out = optarg; break;
      case 's': scramble = true; break;
      default: return UsageError(nullptr);
    }
  }
  // Both checks run after option parsing, so -o may come before or after --scramble.
  if (out.empty()) return UsageError("pack needs -o ARCHIVE.tvo");
  if (optind >= argc) return UsageError("pack needs at least one FILE.CMP");
  std::vector<std::string> files(argv + optind, argv + argc);
  std::string error;
  // On failure only the error text from PackScripts is printed, and no jump check follows.
  if (PackScripts(files, out, scramble, &error) != 0) {
    std::fprintf(stderr, "tavoc: %s\n", error.c_str());
    return 1;
  }
  // The archive holds every script the game has: each jump must land.
  std::vector<std::string> messages;
  // The return value counts errors; only a count above 0 gives status 1, while the messages are
  // printed in either case.
  int errors = CheckPackedTargets(files, &messages);
  for (const std::string& m : messages) std::fprintf(stderr, "tavoc: %s\n", m.c_str());
  return errors > 0 ? 1 : 0;
}

// True for a buffer starting with "TVN0" or "TVE0"; a buffer shorter than four bytes never counts
// as an archive.
bool IsScriptArchive(const std::vector<uint8_t>& b) {
  return b.size() >= 4 && b[0] == 'T' && b[1] == 'V' && (b[2] == 'E' || b[2] == 'N') && b[3] == '0';
}

// Prints an archive's directory, one named entry from an archive, or a whole compiled script file,
// depending on the argument and the file's first four bytes.
int Dump(int argc, char** argv) {
  if (argc != 2) return UsageError("dump takes one FILE.CMP or ARCHIVE.tvo[:NAME]");
  std::string arg = argv[1], entryName;
  std::vector<uint8_t> bytes;
  // The whole argument is tried as a file first, so a path that itself holds ':' still opens; only
  // when that read fails is it split at the last colon, so "a.tvo:START" reads "a.tvo" and looks
  // for "START".
  if (!kit::ReadFileBytes(arg, &bytes)) {
    // ARCHIVE.tvo:NAME names an entry; the archive itself has no ":" then.
    size_t colon = arg.rfind(':');
    if (colon == std::string::npos || !kit::ReadFileBytes(arg.substr(0, colon), &bytes)) {
      std::fprintf(stderr, "tavoc: cannot read %s\n", arg.c_str());
      return 1;
    }
    entryName = arg.substr(colon + 1);
    // Trims arg to the archive path so that the messages and ReadContainerEntry below use the file
    // name.
    arg.resize(colon);
  }
  if (IsScriptArchive(bytes)) {
    ContainerDirectory dir;
    if (ParseContainerDirectory(bytes.data(), bytes.size(), bytes.size(), ContainerKind::Script, &dir) != 0) {
      std::fprintf(stderr, "tavoc: %s: damaged script archive\n", arg.c_str());
      return 1;
    }
    // Without an entry name, only the directory is listed, one row per entry, and the script
    // records are not decoded.
    if (entryName.empty()) {
      std::printf("%s archive, %zu entries\n\n  line base      size    offset  name\n",
                  dir.scrambled ? "TVE0 (scrambled)" : "TVN0", dir.entries.size());
      for (const ContainerEntry& e : dir.entries)
        std::printf("  %9u %9u %9u  %s\n", e.lineBase, e.size, e.offset, kit::SjisToUtf8(e.name).c_str());
      return 0;
    }
    // The name from the command line is converted with kit::Sjis before the lookup, as the entry
    // names are kept in Shift-JIS (the listing above converts them back for printing).
    int index = FindContainerEntry(dir, kit::Sjis(entryName));
    if (index < 0) {
      std::fprintf(stderr, "tavoc: %s holds no script %s\n", arg.c_str(), entryName.c_str());
      return 1;
    }
    std::vector<uint8_t> entry;
    if (ReadContainerEntry(arg, dir, dir.entries[index], &entry) != 0) {
      std::fprintf(stderr, "tavoc: %s: entry %s runs past the end of the file\n", arg.c_str(), entryName.c_str());
      return 1;
    }
    std::printf("%s, line base %u\n", entryName.c_str(), dir.entries[index].lineBase);
    // The entry's bytes replace the file's bytes, so the shared listing code below describes the
    // entry.
    bytes.swap(entry);
  } else if (!entryName.empty()) {
    std::fprintf(stderr, "tavoc: %s is not a script archive\n", arg.c_str());
    return 1;
  }
  std::string listing = DescribeCompiledScript(bytes.data(), bytes.size());
  std::fputs(listing.c_str(), stdout);
  // Status 1 only when the listing begins with "damaged"; rfind from position 0 is a prefix test.
  return listing.rfind("damaged", 0) == 0 ? 1 : 0;
}

int ConfigDump(int argc, char** argv) {
  // Config passes the arguments that follow "dump", so argv[0] is already the file.
  if (argc != 1) return UsageError("config dump takes one _CONFIG.TVO");
  std::vector<uint8_t> bytes;
  if (!kit::ReadFileBytes(argv[0], &bytes)) {
    std::fprintf(stderr, "tavoc: cannot read %s\n", argv[0]);
    return 1;
  }
  // A larger file is still dumped; the warning only tells the user that the extra bytes are
  // dropped.
  if (bytes.size() > static_cast<size_t>(kConfigRecordSize))
    std::fprintf(stderr, "tavoc: %s: warning: %zu bytes; the engine reads the first %d, and only those are written\n",
                 argv[0], bytes.size(), kConfigRecordSize);
  std::fputs(DumpConfigText(bytes).c_str(), stdout);
  return 0;
}

// Writes nothing when MakeConfigRecord fails, but its warnings and errors are printed first in
// both cases.
int ConfigMake(int argc, char** argv) {
  std::string out, in;
  // "-o" takes the next argument, and the first other argument becomes the input; a second input,
  // or an "-o" with nothing after it, is a usage error, while a second "-o X" replaces the first.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (in.empty() && a != "-o") in = a;
    else return UsageError("config make takes one TEXT and -o _CONFIG.TVO");
  }
  if (in.empty() || out.empty()) return UsageError("config make takes one TEXT and -o _CONFIG.TVO");
  std::vector<uint8_t> text;
  if (!kit::ReadFileBytes(in, &text)) {
    std::fprintf(stderr, "tavoc: cannot read %s\n", in.c_str());
    return 1;
  }
  std::vector<uint8_t> record;
  std::vector<ConfigMessage> messages;
  const bool ok = MakeConfigRecord(std::string(text.begin(), text.end()), &record, &messages);
  for (const ConfigMessage& m : messages) {
    // Messages with a line number of 0 or below are reported against the whole file.
    const std::string where = m.line > 0 ? in + ":" + std::to_string(m.line) : in;
    std::fprintf(stderr, "%s: %s: %s\n", where.c_str(), m.warning ? "warning" : "error", m.text.c_str());
  }
  if (!ok) return 1;
  if (!kit::WriteFileAtomic(out, record.data(), record.size())) {
    std::fprintf(stderr, "tavoc: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Config(int argc, char** argv) {
  // argv[0] is "config" and argv[1] the subcommand, so the subcommands get the arguments from argv
  // + 2 on.
  const std::string sub = argc > 1 ? argv[1] : "";
  if (sub == "dump") return ConfigDump(argc - 2, argv + 2);
  if (sub == "make") return ConfigMake(argc - 2, argv + 2);
  return UsageError("config takes dump or make");
}

}  // namespace

int main(int argc, char** argv) {
  // Without a command, only the usage text is printed, with status 2.
  if (argc < 2) return UsageError(nullptr);
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Each command gets argv shifted by one, so its own argv[0] is the command name.
  if (cmd == "compile") return Compile(argc - 1, argv + 1);
  if (cmd == "pack") return Pack(argc - 1, argv + 1);
  if (cmd == "dump") return Dump(argc - 1, argv + 1);
  if (cmd == "config") return Config(argc - 1, argv + 1);
  // Any other word is a usage error that names the word.
  return UsageError(("unknown command " + cmd).c_str());
}
