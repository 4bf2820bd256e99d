// Writes a game settings file (_CONFIG.TVO) with the few fields a small game
// needs. Used by the build for the demo game and by the end-to-end tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/text_codec.h"

namespace {

// Stores v as two bytes with the low byte first and keeps only its low 16 bits. For example, 640
// (0x0280) becomes 0x80 at at and 0x02 at at + 1. Callers must make sure at + 1 lies inside the
// buffer.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Converts the text to Shift-JIS and copies at most field - 1 bytes, cutting longer text. A
// 64-byte field therefore takes 63 bytes of text, and its last byte keeps the zero the buffer
// started with. Text with no Shift-JIS form ends the program with status 2 before anything is
// written.
void PutText(std::vector<uint8_t>& b, size_t at, size_t field, const std::string& utf8) {
  std::string sjis;
  if (!kit::Utf8ToSjis(utf8, &sjis)) {
    std::fprintf(stderr, "mkconfig: text has no Shift-JIS form: %s\n", utf8.c_str());
    std::exit(2);
  }
  std::memcpy(&b[at], sjis.data(), std::min(sjis.size(), field - 1));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tavo_mkconfig [--size-code N] [--width W --height H] [--title TEXT]\n"
               "                     [--window-mode N] [--set OFFSET=BYTE]... [--set16 OFFSET=VALUE]...\n"
               "                     [--name N=TEXT]... [--music-loop TRACK=FILE]... -o FILE\n"
               "  --name sets default player name N (1 to 4)\n"
               "  --music-loop reads a loop start in milliseconds from FILE for Ogg track TRACK\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The 4096-byte image starts all zero, and options write into it in command-line order. A later
  // --set or --set16 over the same bytes therefore wins over an earlier named option.
  std::vector<uint8_t> b(4096, 0);
  std::string out;
  b[520] = 0xFF;  // no size code unless asked: width and height stand
  // Width and height default to 640 by 480 until --width or --height replaces them.
  Put16(b, 512, 640);
  Put16(b, 514, 480);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the option's value; an option given last with no value prints the usage and exits with
    // status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(Usage());
      return argv[++i];
    };
    if (a == "-o") out = next();
    else if (a == "--size-code") b[520] = static_cast<uint8_t>(std::atoi(next().c_str()));
    else if (a == "--width") Put16(b, 512, std::atoi(next().c_str()));
    else if (a == "--height") Put16(b, 514, std::atoi(next().c_str()));
    else if (a == "--title") PutText(b, 64, 64, next());
    else if (a == "--name") {
      std::string kv = next();
      auto eq = kv.find('=');
      // Text with no '=' gives n 0, which the range check turns into the usage message. Names go
      // in 16-byte slots from 192, so name 3 lands at 192 + 32 = 224 through 239.
      long n = eq == std::string::npos ? 0 : std::strtol(kv.substr(0, eq).c_str(), nullptr, 10);
      if (n < 1 || n > 4) return Usage();
      PutText(b, 192 + 16 * static_cast<size_t>(n - 1), 16, kv.substr(eq + 1));
    } else if (a == "--window-mode") b[527] = static_cast<uint8_t>(std::atoi(next().c_str()));
    else if (a == "--set") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return Usage();
      // Base 0 accepts decimal, 0x hex or leading-zero octal. The value keeps only its low 8 bits,
      // so 300 is stored as 44.
      long off = std::strtol(kv.substr(0, eq).c_str(), nullptr, 0);
      long val = std::strtol(kv.substr(eq + 1).c_str(), nullptr, 0);
      if (off < 0 || off >= 4096) return Usage();
      b[static_cast<size_t>(off)] = static_cast<uint8_t>(val);
    } else if (a == "--set16") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return Usage();
      long off = std::strtol(kv.substr(0, eq).c_str(), nullptr, 0);
      long val = std::strtol(kv.substr(eq + 1).c_str(), nullptr, 0);
      // Both bytes must fit, so offset 4095 is refused because its high byte would fall at 4096.
      if (off < 0 || off + 1 >= 4096) return Usage();
      Put16(b, static_cast<size_t>(off), static_cast<int>(val));
    } else if (a == "--music-loop") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return Usage();
      // Tracks 1 to 32 each own a two-byte slot from 384, so track 32 writes bytes 446 and 447.
      long track = std::strtol(kv.substr(0, eq).c_str(), nullptr, 10);
      if (track < 1 || track > 32) return Usage();
      FILE* f = std::fopen(kv.substr(eq + 1).c_str(), "r");
      long ms = -1;
      // Only the first integer in the file is read, and it must fit 16 bits (0 to 65535). A
      // missing file, no number or a number out of range ends with status 1.
      if (!f || std::fscanf(f, "%ld", &ms) != 1 || ms < 0 || ms > 65535) {
        std::fprintf(stderr, "mkconfig: no loop start in %s\n", kv.substr(eq + 1).c_str());
        if (f) std::fclose(f);
        return 1;
      }
      std::fclose(f);
      Put16(b, 384 + 2 * static_cast<size_t>(track - 1), static_cast<int>(ms));
    } else return Usage();
  }
  // Nothing is written until every option has parsed; without -o only the usage is shown.
  if (out.empty()) return Usage();
  // Writes all 4096 bytes; on failure perror reports the system error against the path.
  if (!kit::WriteFileAtomic(out, b.data(), b.size())) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
