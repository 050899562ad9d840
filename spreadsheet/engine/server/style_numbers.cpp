/*
 * Translates the integers the automation interface uses for alignment, text orientation, line
 * style and line weight into the model's enums, and line styles back again. Most settings accept
 * both a small ordinal and a negative named constant for the same choice, so each switch lists
 * them side by side; -4108, for instance, means centred both horizontally and vertically. Any
 * value no case matches goes to Refuse, which throws std::invalid_argument naming the value.
 */
#include "spreadsheet/engine/server/style_numbers.h"

#include <stdexcept>
#include <string>

namespace engine {

namespace {
// Marked noreturn so each function below can end with it after its switch instead of returning a
// value.
[[noreturn]] void Refuse(const std::string& reason) {
    throw std::invalid_argument(reason);
}
} // namespace

HAlign HorizontalAlignment(int v) {
    switch (v) {
    case 1:
        return HAlign::General;
    case 2:
    case -4131:
        return HAlign::Left;
    case 3:
    case -4108:
        return HAlign::Center;
    case 4:
    case -4152:
        return HAlign::Right;
    case 5:
        return HAlign::Fill;
    case 6:
    case -4130:
        return HAlign::Justify;
    case 7:
        return HAlign::CenterAcross;
    case 8:
    case -4117:
        return HAlign::Distributed;
    }
    Refuse("недопустимое выравнивание " + std::to_string(v));
}

VAlign VerticalAlignment(int v) {
    switch (v) {
    case 1:
    case -4160:
        return VAlign::Top;
    case 2:
    case -4108:
        return VAlign::Center;
    case 3:
    case -4107:
        return VAlign::Bottom;
    case 4:
    case -4130:
        return VAlign::Justify;
    case 5:
    case -4117:
        return VAlign::Distributed;
    }
    Refuse("недопустимое выравнивание " + std::to_string(v));
}

// Named constants map to fixed angles, and 255 stays the stacked marker; any other value is taken
// as degrees, so 45 returns 45 and 91 is refused.
int16_t Orientation(int v) {
    switch (v) {
    case -4128: // horizontal
        return 0;
    case -4171: // upward
        return 90;
    case -4170: // downward
        return -90;
    case -4166: // stacked
    case 255:
        return 255;
    }
    if (v < -90 || v > 90)
        Refuse("недопустимая ориентация " + std::to_string(v));
    return static_cast<int16_t>(v);
}

LineStyle LineStyleOf(int v) {
    switch (v) {
    case 1:
    case 7:
        return LineStyle::Continuous;
    case 0:
    case -4142:
        return LineStyle::None;
    case -4115:
        return LineStyle::Dash;
    case -4118:
        return LineStyle::Dot;
    case -4119:
        return LineStyle::Double;
    case 4:
        return LineStyle::DashDot;
    case 5:
        return LineStyle::DashDotDot;
    case 13:
        return LineStyle::SlantDashDot;
    }
    Refuse("недопустимый тип линии " + std::to_string(v));
}

// Gives one number per style, so a line set with 7 reads back as 1, and a value outside the enum
// falls through to -4142.
int LineStyleNumber(LineStyle s) {
    switch (s) {
    case LineStyle::None:
        return -4142;
    case LineStyle::Continuous:
        return 1;
    case LineStyle::Dash:
        return -4115;
    case LineStyle::Dot:
        return -4118;
    case LineStyle::Double:
        return -4119;
    case LineStyle::DashDot:
        return 4;
    case LineStyle::DashDotDot:
        return 5;
    case LineStyle::SlantDashDot:
        return 13;
    }
    return -4142;
}

LineWeight WeightOf(int v) {
    switch (v) {
    case 1:
        return LineWeight::Hair;
    case 2:
        return LineWeight::Thin;
    case 3:
    case -4138:
        return LineWeight::Medium;
    case 4:
        return LineWeight::Thick;
    }
    Refuse("недопустимая толщина линии " + std::to_string(v));
}

} // namespace engine
