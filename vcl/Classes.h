// Base classes of the component layer: objects, components with owners and names, events,
// colours and fonts as the form designer knows them.
#pragma once

#include "rtl/AnsiString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// Colours: plain RGB values as 0x00BBGGRR, or system colours with the high bit set.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnHighlight = 0x80000014;
constexpr TColor clGradientInactiveCaption = 0x8000001C;

// How a system colour shows: as a colour of the desktop's theme, or, with no role there, as the
// classic system's own value.
enum class TSystemColorRole { None, WindowText, ButtonFace, ButtonHighlight };

// The colours by the names the window descriptions use: the one list that the form reader, the
// toolkit bridge and the tests' layout lines go by.
struct TColorName {
    const char *Name;
    TColor Value;
    TSystemColorRole Role = TSystemColorRole::None;
    TColor Fixed = Value; // what a colour without a role in the theme shows as
};
inline constexpr TColorName ColorNames[] = {
    {"clBlack", clBlack},
    {"clWhite", clWhite},
    {"clWindowText", clWindowText, TSystemColorRole::WindowText},
    {"clBtnFace", clBtnFace, TSystemColorRole::ButtonFace},
    {"clBtnHighlight", clBtnHighlight, TSystemColorRole::ButtonHighlight},
    {"clGradientInactiveCaption", clGradientInactiveCaption, TSystemColorRole::None, 0xF2E4D7},
};
// The entry of that name, or of that value; nullptr when there is none.
const TColorName *FindColorName(std::string_view name);
const TColorName *FindColorName(TColor value);

// Character sets by the names the window descriptions use; the text is always Windows-1251, so a
// font keeps its charset only for the description's sake.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int RUSSIAN_CHARSET = 204;
struct TCharsetName {
    const char *Name;
    int Value;
};
inline constexpr TCharsetName CharsetNames[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
};
// The entry of that name; nullptr when there is none.
const TCharsetName *FindCharsetName(std::string_view name);

struct TFont {
    AnsiString Name = "MS Sans Serif";
    int Height = 11; // character height in pixels
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clWindowText;
    int Charset = DEFAULT_CHARSET;

    friend bool operator==(const TFont &, const TFont &) = default;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent *Owner);
    ~TComponent() override;
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    TComponent *Owner() const { return owner_; }
    const AnsiString &Name() const { return name_; }
    void SetName(const AnsiString &name) { name_ = name; }
    // Owned components in creation order.
    const std::vector<TComponent *> &Components() const { return components_; }

    // While a form is being loaded from its description, no event fires.
    bool Loading() const;
    void BeginLoading() { loading_ = true; }
    virtual void Loaded() { loading_ = false; }

protected:
    // The one way a handler of this component runs: never while loading, and an error that
    // escapes the handler is reported as an uncaught one would be, here, instead of unwinding
    // through the toolkit's event loop. The program goes on after the report.
    void Fire(const TNotifyEvent &handler);
    // Deletes the owned components now; a component whose widget holds theirs calls it first.
    void DestroyComponents();

private:
    TComponent *owner_;
    AnsiString name_;
    std::vector<TComponent *> components_;
    bool loading_ = false;
};
