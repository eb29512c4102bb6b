#pragma once

#include <FreeImage.h>

#include <string>
#include <utility>
#include <vector>

// File-type filters for the file dialogs, built from the library's format
// registry. The texts are "description|mask|description|mask..." pairs.
namespace free_utils {

// "*." followed by the format's extension list with ";*." for each comma:
// jpg,jif,jpeg,jpe gives "*.jpg;*.jif;*.jpeg;*.jpe". A format without an
// extension list (FIF_UNKNOWN, an unregistered one) gives "*.".
std::string ExtensionMask(int fif);

// ExtensionMask(-1), then ";" + ExtensionMask(fif) for every fif -1 ... 23.
std::string CombinedMask();

// Empty for -1; otherwise the trimmed description, "(", the mask, ")", "|",
// the mask again.
std::string FilterEntry(int fif);

// "All supported formats|" + CombinedMask() + ";" + FallbackMask, then
// "|" + FilterEntry(fif) for fif 0 ... 23: the open dialog's filter with 25
// entries.
std::string OpenFilter();

// One writable format as the save filter sees it: its description and its
// comma-separated extension list.
using FormatNames = std::pair<std::string, std::string>;

// One entry per extension, in list order: description + " (" + EXTENSION +
// ")|*." + extension + "|". An empty list still gives one entry, with an
// empty extension. Every piece ends with "|", so the text does too.
std::string SaveFilterFrom(const std::vector<FormatNames>& formats);

// SaveFilterFrom over every format among -1 ... 23 the library can write, in
// identifier order: the save dialog's filter, built anew for every save.
std::string SaveFilter();

// The formats the decode helper reads with other libraries when FreeImage
// cannot. They join the "All supported formats" entry only: the per-format
// entries stay the library's own.
inline constexpr char FallbackMask[] = "*.heic;*.heif;*.avif;*.jxl";

// The formats the dialogs list run from FIF_BMP up to here.
inline constexpr int kLastListedFormat = FIF_XPM;  // 23

}  // namespace free_utils
