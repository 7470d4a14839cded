// Base classes of the component layer: objects, components with owners and names, events,
// colours and fonts as the form designer knows them.
#pragma once

#include "rtl/AnsiString.h"

#include <cstdint>
#include <functional>
#include <memory>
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

struct TFont {
    AnsiString Name = "MS Sans Serif";
    int Height = 11; // character height in pixels
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clWindowText;
    int Charset = 1; // DEFAULT_CHARSET; kept for the description, the text is always Windows-1251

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
