// Private to the component layer: fontconfig's best match for a pattern, found among the fonts of
// the file the pattern names. Every font in another file scores worse on the file than one in it,
// and the file is the first thing fontconfig compares, so the best font of those is the best of
// all: the answer is the full search's, pattern for pattern.
#pragma once

#include <fontconfig/fontconfig.h>

// The match among the fonts of the one file the pattern names (and any font naming no file);
// nullptr when the pattern names no file or several, or no installed font lies in it.
FcPattern *MatchFontOfFile(FcConfig *config, FcPattern *pattern, FcResult *result);

// fontconfig's own search over every font, system and application, as FcFontMatch makes it.
FcPattern *MatchFontOverAll(FcConfig *config, FcPattern *pattern, FcResult *result);
