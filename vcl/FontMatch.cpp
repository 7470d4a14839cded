#include "FontMatch.h"

#include <cstring>
#include <initializer_list>

namespace {

// Whether the font lives in `file`, or names no file at all (a font without one scores as well as
// the file's own on the file: it stays a candidate, as in the full search).
bool MayMatchFile(FcPattern *font, const FcChar8 *file)
{
    FcChar8 *own = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &own) != FcResultMatch)
        return true;
    return std::strcmp(reinterpret_cast<const char *>(own), reinterpret_cast<const char *>(file)) == 0;
}

} // namespace

FcPattern *MatchFontOfFile(FcConfig *config, FcPattern *pattern, FcResult *result)
{
    FcChar8 *file = nullptr;
    FcChar8 *second = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(pattern, FC_FILE, 1, &second) == FcResultMatch)
        return nullptr;
    FcFontSet *candidates = FcFontSetCreate();
    if (!candidates)
        return nullptr;
    bool own = false;
    // System fonts first, then the application's, in their order: of equal scores the first
    // wins, as in the full search.
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet *set = FcConfigGetFonts(config, which);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern *font = set->fonts[i];
            if (!MayMatchFile(font, file))
                continue;
            FcPatternReference(font);
            if (!FcFontSetAdd(candidates, font)) {
                FcPatternDestroy(font);
                FcFontSetDestroy(candidates);
                return nullptr;
            }
            FcChar8 *f = nullptr;
            own = own || FcPatternGetString(font, FC_FILE, 0, &f) == FcResultMatch;
        }
    }
    FcPattern *match = nullptr;
    if (own) {
        FcFontSet *sets[] = {candidates};
        match = FcFontSetMatch(config, sets, 1, pattern, result);
    }
    FcFontSetDestroy(candidates);
    return match;
}

FcPattern *MatchFontOverAll(FcConfig *config, FcPattern *pattern, FcResult *result)
{
    FcFontSet *sets[2];
    int count = 0;
    for (FcSetName which : {FcSetSystem, FcSetApplication})
        if (FcFontSet *set = FcConfigGetFonts(config, which))
            sets[count++] = set;
    return FcFontSetMatch(config, sets, count, pattern, result);
}

// The toolkit asks fontconfig for every face it loads, naming the face's file, to learn how that
// face is to be rendered; fontconfig answers by scoring every installed font (some 16 million
// instructions with 2,600 fonts), though the file ranks first in its scores. Defined here, in
// the executable, this answers the toolkit's calls: fontconfig's own calls inside itself stay its own.
extern "C" FcPattern *FcFontMatch(FcConfig *config, FcPattern *pattern, FcResult *result)
{
    *result = FcResultNoMatch;
    if (FcPattern *match = MatchFontOfFile(config, pattern, result))
        return match;
    *result = FcResultNoMatch;
    return MatchFontOverAll(config, pattern, result);
}
