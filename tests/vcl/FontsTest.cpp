// The designer's font families that this system lacks are drawn in installed substitutes.
#include "vcl/QtBridge.h"

#include <QFontInfo>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    const char *designed;
    const char *drawn;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.designed << " -> " << c.drawn;
}

class DesignerFamily : public ::testing::TestWithParam<Case> {};

// The family fontconfig drew with, without the foundry it names when several offer the family.
std::string DrawnFamily(const QFont &font)
{
    QString family = QFontInfo(font).family();
    if (const qsizetype bracket = family.indexOf(QLatin1String(" [")); bracket > 0)
        family.truncate(bracket);
    return family.toLower().toStdString();
}

} // namespace

TEST_P(DesignerFamily, IsDrawnInTheInstalledSubstituteOrAsItself)
{
    TFont font;
    font.Name = GetParam().designed;
    font.Height = 13;
    const QFont resolved = ToQFont(font);
    EXPECT_EQ(resolved.family().toStdString(), GetParam().drawn);
    EXPECT_EQ(DrawnFamily(resolved), QString::fromUtf8(GetParam().drawn).toLower().toStdString()); // and fontconfig agrees
    EXPECT_EQ(QFontInfo(resolved).pixelSize(), 13);
}

INSTANTIATE_TEST_SUITE_P(Families, DesignerFamily,
                         ::testing::Values(Case{"MS Sans Serif", "PT Sans"}, Case{"Meiryo", "PT Sans"},
                                           Case{"Monotype Corsiva", "Z003"}, Case{"PaladinRus", "PT Serif"},
                                           // An installed family is used as it is, whatever its letter case.
                                           Case{"DejaVu Sans", "DejaVu Sans"}, Case{"pt serif", "pt serif"}));
