#include "ui/TNumEdit.h"

#include <cmath>

#include "platform/core/FormatoRegional.h"
#include "platform/core/Decimal.h"
#include "platform/core/Utf8.h"
#include "platform/forms/ScreenServices.h"
#include "platform/forms/TForm.h"

namespace morva::ui {

using namespace forms;

TNumEdit::TNumEdit(TControl* parent, std::string n) : TEdit(parent, std::move(n)) {
  alignment = Align::Right;
  SetValue(0);
}

char32_t TNumEdit::DecimalSeparator() const {
  return static_cast<unsigned char>(FormatoRegional::Atual().decimalSeparator);
}

double TNumEdit::Value() const {
  const std::u32string& t = Text32();
  const char32_t sep = DecimalSeparator();
  std::string kept;
  bool sepSeen = false;
  for (char32_t c : t) {
    if (c >= U'0' && c <= U'9') {
      kept.push_back(static_cast<char>(c));
    } else if (c == sep && !sepSeen) {
      sepSeen = true;
      kept.push_back('.');
    }
  }
  const double v = std::strtod(("0" + kept).c_str(), nullptr);
  const bool negative = !t.empty() && t[0] == U'-' && kept != "0";
  return negative ? -v : v;
}

std::string TNumEdit::Format(double value, int decimals, bool thousands) {
  const FormatoRegional& f = FormatoRegional::Atual();
  if (!std::isfinite(value)) return {};
  std::string s = Decimal::FromDouble(value).ToFixed(decimals);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  const size_t dot = s.find('.');
  std::string integer = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (thousands && !f.thousandSeparator.empty()) {
    for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3) integer.insert(i, f.thousandSeparator);
  }
  std::string out = (negative ? "-" : "") + integer;
  if (!fraction.empty()) out += f.decimalSeparator + fraction;
  return out;
}

void TNumEdit::SetValue(double value) { SetText(Format(value, decimals_, false)); }

void TNumEdit::SetDecimals(int decimals) {
  const double v = Value();
  decimals_ = std::max(0, decimals);
  SetValue(v);
}

std::string TNumEdit::DisplayText() {
  if (Focused()) return Text();
  return Format(Value(), decimals_, showSeparator);
}

void TNumEdit::DoEnter() {
  SetValue(Value());
  SelectAll();
  TControl::DoEnter();
}

void TNumEdit::DoExit() {
  const double v = Value();
  if ((minValue != 0 || maxValue != 0) && (v > maxValue || v < minValue)) {
    if (OnOutOfRange)
      OnOutOfRange(*this);
    else
      ScreenServices::Current().Beep();
    SelectAll();
    if (TForm* f = Form()) f->KeepFocus();
    return;
  }
  TEdit::DoExit();
}

void TNumEdit::DefaultKeyPress(char32_t& key) {
  ScreenServices& services = ScreenServices::Current();
  const char32_t sep = DecimalSeparator();
  if (key == U',' || key == U'.') key = sep;  // either key stands for the decimal separator
  const bool accepted = (key >= U'0' && key <= U'9') || key == U'-' || key == sep || key == U'\b' ||
                        key == 3 || key == 22 || key == 24;
  if (!accepted) {  // digits, sign, separator, backspace and the clipboard keys only
    services.Beep();
    return;
  }
  if (key == 3 || key == 22 || key == 24) {
    TEdit::DefaultKeyPress(key);
    return;
  }
  const std::u32string& t = Text32();
  const size_t caret = SelStart();
  const bool nothingSelected = SelLength() == 0;
  const bool allSelected = !t.empty() && SelLength() == t.size();
  const bool negative = !t.empty() && t[0] == U'-';
  // No separator without decimals, and nothing typed in front of a minus sign.
  if ((key == sep && decimals_ == 0) || (negative && nothingSelected && caret == 0 && key != U'-')) {
    services.Beep();
    return;
  }
  // The minus key toggles the sign wherever the caret stands.
  if (key == U'-' && !allSelected) {
    if (Value() == 0 && !negative) return;
    if (negative) {
      ReplaceText(t.substr(1), caret > 0 ? caret - 1 : 0);
    } else {
      ReplaceText(U"-" + t, caret + 1);
    }
    return;
  }
  const size_t sepPos = t.find(sep);
  // A second separator only moves the caret behind the first; a new one cuts what would
  // exceed the decimals.
  if (key == sep) {
    if (sepPos != std::u32string::npos && !allSelected) {
      SetSelection(sepPos + 1, 0);
      return;
    }
    if (!allSelected) {
      const size_t after = t.size() - (SelStart() + SelLength());
      if (after > static_cast<size_t>(decimals_)) {
        std::u32string cut = t.substr(0, SelStart() + SelLength() + decimals_);
        const size_t s = SelStart(), l = SelLength();
        ReplaceText(std::move(cut), s);
        SetSelection(s, l);
      }
    }
    InsertText(std::u32string(1, sep));
    return;
  }
  // A full decimal part: a digit replaces the one after the caret, or is refused at the end.
  if (key != U'\b' && sepPos != std::u32string::npos && nothingSelected && caret > sepPos &&
      t.size() - sepPos - 1 >= static_cast<size_t>(decimals_)) {
    if (caret >= t.size()) {
      services.Beep();
      return;
    }
    ReplaceText(t.substr(0, t.size() - 1), caret);
  }
  TEdit::DefaultKeyPress(key);
}

}  // namespace morva::ui
