#pragma once
// The encoding of a settings file: how its bytes are read, and what it is written in. Pure
// functions of the bytes and the code pages, so that each rule can be tried for any system.
//
// Reading (ReadingEncoding):
//   a byte-order mark decides          -> UTF-8 with a mark, UTF-16LE, UTF-16BE
//   nothing but ASCII                  -> legacy (it reads the same either way)
//   bytes that are not UTF-8           -> legacy: the legacy code page of the system
//   UTF-8 on a single-byte code page   -> UTF-8 (almost any bytes are text of such a code page)
//   UTF-8 that is no legacy text       -> UTF-8
//   text of both, on 932/936/949/950   -> the reading with the fewer odd characters (Oddness),
//                                         legacy where they are even (earlier versions wrote it)
// Writing (WritingEncoding):
//   UTF-16LE, UTF-16BE                 -> kept
//   UTF-8 with a mark                  -> UTF-16LE (the profile functions do not read that mark)
//   unmarked, text all ASCII           -> legacy (ASCII)
//   unmarked or new, system code page 932, the file CP932 (or new) and every character fitting
//                                      -> legacy, CP932 (the format of every earlier version)
//   no legacy code page, bytes kept that are not UTF-8
//                                      -> legacy (the file keeps its form)
//   any other unmarked file            -> UTF-16LE with its mark: unmarked non-ASCII bytes mean
//                                         other text on the next machine
#include <string>
#include <string_view>

enum class TTextEncoding { Legacy, Utf8, Utf8Mark, Utf16Le, Utf16Be };

struct TCodePages {
  unsigned ansi = 0;  // the system's ANSI code page
  // The code page of unmarked bytes that are not UTF-8: the ANSI code page, or where that is
  // UTF-8 (65001) the user locale's default ANSI code page; 0 where that names none.
  unsigned legacy = 0;
  // The code pages of this system.
  static TCodePages System();
  // The code page legacy bytes are written in: UTF-8 where there is no legacy code page.
  unsigned LegacyOrUtf8() const { return legacy ? legacy : 65001u; }
};

bool IsDoubleByteCodePage(unsigned codePage);
// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

TTextEncoding ReadingEncoding(std::string_view bytes, const TCodePages& pages);
// The bytes of an encoding's mark (empty for the unmarked ones).
std::string_view MarkOf(TTextEncoding encoding);

// How odd a reading is as text a person wrote: the sum over its characters (0 for letters of the
// common alphabets, kana, common ideographs, symbols; more for characters that text of the other
// encoding gives and no one writes).
int Utf8Oddness(std::string_view bytes);
int LegacyOddness(std::string_view bytes, unsigned codePage);

// Bytes (without mark or line break) read as UTF-8 text; false when they are not characters of
// the encoding, `text` then being their best reading.
bool DecodeText(TTextEncoding encoding, unsigned codePage, std::string_view bytes,
                std::string& text);
// UTF-8 text appended in an encoding (without mark); false when a character does not fit or
// would not read back as itself.
bool EncodeText(TTextEncoding encoding, unsigned codePage, std::string_view text,
                std::string& bytes);

struct TWriteFacts {
  TTextEncoding read = TTextEncoding::Legacy;  // the file's encoding as read
  bool newFile = false;                        // no file, or an empty one
  bool ascii = false;                          // the text to write is ASCII alone
  bool fitsAnsi = false;     // every character goes into the ANSI code page and back
  bool undecodable = false;  // a line kept as bytes that are no characters
};
TTextEncoding WritingEncoding(const TWriteFacts& facts, const TCodePages& pages);
