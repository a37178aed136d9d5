#pragma once

#include <string>
#include <vector>

namespace morva::zplpreview {

// A ^BC field's data packed as the printer packs it: the symbol values (start code first, no
// check value), what a scanner reads and the interpretation line.
struct Code128Zpl {
  std::vector<int> valores;
  std::string lido;     // FNC1 read as nothing
  std::string legivel;  // the interpretation line
};

// Packs field data for ^BC's mode (its sixth parameter):
// - 'N' (and any other letter): subset B unless the data opens with a start code (">9" A,
//   ">:" B, ">;" C); the subset changes only where the data invokes it (">5" CODE C, ">6"
//   CODE B or FNC4, ">7" CODE A or FNC4, ">8" FNC1, "><" "^", ">0" ">", ">=" "~", ">1" DEL
//   or US, ">2" ">3" FNC3 FNC2, ">4" SHIFT). Subsets A and C take pairs of digits, each pair
//   one symbol value; a non-digit opening a pair is skipped, one closing it drops the pair,
//   and a digit left alone before a subset change or the end is dropped.
// - 'A' automatic: the text as written (">8" still FNC1, the other invocations dropped),
//   four or more digits in a row in subset C (an odd run leaves its first digit in A or B),
//   two digits alone in C, control characters in A, the rest in B.
// - 'U' UCC case: the first 19 digits (zeros added to the right when fewer), their modulo-10
//   check digit, FNC1 first, all in subset C.
// - 'D' UCC/EAN: FNC1 first, parentheses and blanks left out of the bars (kept in the line),
//   packed as automatic; the modulo-10 check digit of (00), (01) or (02) is added when the
//   data stops one digit short of it.
// Raises MorvaError for data that cannot be encoded (a character outside ASCII in subset B,
// nothing to encode).
Code128Zpl CodificaCode128Zpl(const std::string& dados, char modo);

}  // namespace morva::zplpreview
