#pragma once
// Our mark on a suppressed window's title ("* " in front), the hash a later run knows our
// marked title by, and the caption the rules and rows use.
#include <windows.h>
#include <string>

extern const std::wstring kWideMark;
bool StartsWithMark(const std::wstring& title);
std::wstring Marked(const std::wstring& own);
// What the title-marked property holds (see the definition).
LONG TitleMarkValue(const std::wstring& marked);
// The caption of a title (see the definition).
std::string CaptionOf(const std::wstring& title);
// The title as earlier versions read it: in the ANSI code page, each character it lacks as its
// best-fit replacement ("é" as "e", others as "?"), cut where they cut (see the definition); in
// UTF-8.
std::string LegacyCaptionOf(const std::wstring& title);
