#pragma once

#include <string>
#include <string_view>

namespace morva::utf8 {

// Decodes UTF-8 leniently: every byte that does not start a valid sequence becomes U+FFFD,
// so text from a reader or a database never makes a conversion fail.
std::u32string Decode(std::string_view text);
// Encodes code points; surrogates and values above U+10FFFF become U+FFFD.
std::string Encode(std::u32string_view text);
std::string Encode(char32_t ch);
// UTF-16 code units of the text (astral characters as surrogate pairs); lenient like Decode.
std::u16string ToUtf16(std::string_view text);
// Back from UTF-16; a lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view text);
// True when the text is well-formed UTF-8.
bool IsValid(std::string_view text);

}  // namespace morva::utf8
