// The toolkit's font matching answered among the faces of one file gives fontconfig's own answer,
// and is what the toolkit's calls reach.
#include "vcl/FontMatch.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using MatchFunction = FcPattern *(*)(FcConfig *, FcPattern *, FcResult *);

// fontconfig's own FcFontMatch, past the one this program defines.
MatchFunction LibraryMatch()
{
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<MatchFunction>(dlsym(library, "FcFontMatch")) : nullptr;
}

struct Request {
    std::string label;
    std::string family;
    std::vector<std::string> files;
    int index = 0;
    double pixels = 0;
};

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

void PrintTo(const Request &r, std::ostream *os)
{
    *os << r.label;
}

// As the toolkit asks when it loads a face: the family, the face's file and index, the pixel
// size, then the configuration's and the default substitutions.
FcPattern *MakePattern(const Request &r)
{
    FcPattern *p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(r.family.c_str()));
    for (const std::string &file : r.files)
        FcPatternAddString(p, FC_FILE, reinterpret_cast<const FcChar8 *>(file.c_str()));
    if (!r.files.empty())
        FcPatternAddInteger(p, FC_INDEX, r.index);
    if (r.pixels > 0)
        FcPatternAddDouble(p, FC_PIXEL_SIZE, r.pixels);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
}

std::string Text(FcPattern *p)
{
    if (!p)
        return "(none)";
    FcChar8 *text = FcNameUnparse(p);
    std::string s = text ? reinterpret_cast<const char *>(text) : "(unprintable)";
    FcStrFree(text);
    return s;
}

// Installed faces to ask for: every face of the first files holding several (collections, named
// instances), and every 97th face besides, each at two sizes; then the requests the toolkit never
// makes but whose answer must still be fontconfig's.
std::vector<Request> Requests()
{
    FcInit();
    std::vector<Request> requests;
    FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
    if (!set)
        return requests;
    std::map<std::string, int> perFile;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            ++perFile[reinterpret_cast<const char *>(file)];
    }
    int collections = 0;
    std::string firstFile, firstFamily;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern *font = set->fonts[i];
        FcChar8 *file = nullptr, *family = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const std::string f = reinterpret_cast<const char *>(file), name = reinterpret_cast<const char *>(family);
        if (firstFile.empty()) {
            firstFile = f;
            firstFamily = name;
        }
        const bool shared = perFile[f] > 1 && collections < 3;
        if (shared && perFile[f] > 0) {
            perFile[f] = -perFile[f]; // this file's faces are taken from here on
            ++collections;
        }
        if (perFile[f] < 0 || i % 97 == 0)
            for (double pixels : {11.0, 29.0})
                requests.push_back({name + " in " + f + " #" + std::to_string(index) + " " + std::to_string(int(pixels)) + "px",
                                    name, {f}, index, pixels});
    }
    if (!firstFile.empty()) {
        requests.push_back({"another family than the file's", "Z003", {firstFile}, 0, 13});
        requests.push_back({"no file", firstFamily, {}, 0, 13});
        requests.push_back({"a generic family and no file", "Sans Serif", {}, 0, 12});
        requests.push_back({"a file not installed", firstFamily, {"/nonexistent/font.ttf"}, 0, 13});
        requests.push_back({"the file in other letter case", firstFamily, {Upper(firstFile)}, 0, 13});
        requests.push_back({"two files", firstFamily, {"/nonexistent/font.ttf", firstFile}, 0, 13});
    }
    return requests;
}

class FontOfFile : public ::testing::TestWithParam<Request> {};

} // namespace

TEST(FontMatch, TheToolkitsCallsReachTheOneDefinedHere)
{
    void *reached = dlsym(RTLD_DEFAULT, "FcFontMatch");
    Dl_info where {}, ours {};
    ASSERT_NE(reached, nullptr);
    ASSERT_NE(dladdr(reached, &where), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&MatchFontOfFile), &ours), 0);
    EXPECT_EQ(where.dli_fbase, ours.dli_fbase) << "FcFontMatch comes from " << where.dli_fname;
    ASSERT_NE(LibraryMatch(), nullptr);
    EXPECT_NE(reinterpret_cast<void *>(LibraryMatch()), reached);
}

TEST(FontMatch, SomeInstalledFacesShareAFile)
{
    // Without faces sharing a file (a collection, a variable font's instances) the table below
    // cannot tell one face of a file from another.
    bool shared = false;
    for (const Request &r : Requests())
        shared = shared || r.label.find(" #1 ") != std::string::npos;
    if (!shared)
        GTEST_SKIP() << "no installed font file holds several faces (fonts-noto-cjk has some)";
}

TEST_P(FontOfFile, IsFontconfigsOwnAnswer)
{
    const MatchFunction library = LibraryMatch();
    ASSERT_NE(library, nullptr);
    FcPattern *pattern = MakePattern(GetParam());
    FcResult ownResult = FcResultNoMatch, libraryResult = FcResultNoMatch;
    FcPattern *own = FcFontMatch(nullptr, pattern, &ownResult);
    FcPattern *expected = library(nullptr, pattern, &libraryResult);
    EXPECT_EQ(ownResult, libraryResult);
    ASSERT_EQ(own != nullptr, expected != nullptr);
    if (own) {
        EXPECT_TRUE(FcPatternEqual(own, expected)) << "ours:    " << Text(own) << "\nlibrary: " << Text(expected);
        FcPatternDestroy(own);
    }
    if (expected)
        FcPatternDestroy(expected);
    FcPatternDestroy(pattern);
}

INSTANTIATE_TEST_SUITE_P(Installed, FontOfFile, ::testing::ValuesIn(Requests()),
                         [](const ::testing::TestParamInfo<Request> &info) { return "Case" + std::to_string(info.index); });

