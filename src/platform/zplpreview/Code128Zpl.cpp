/*
 * Packs the data of a ^BC field into Code 128 symbol values, building the scanner's text and the
 * interpretation line along the way. CodificaCode128Zpl picks a packer by mode, and the packers
 * append through an Empacotador, which starts fresh on every call. Automatic and UCC/EAN modes
 * share one path: the text becomes a list of ints with FNC1 as a mark, and Automatico chooses the
 * subsets. Invoked mode follows the subset changes written in the data, while UCC case mode builds
 * a fixed run of digit pairs.
 */
#include "platform/zplpreview/Code128Zpl.h"

#include "platform/core/MorvaError.h"

namespace morva::zplpreview {
namespace {

enum class Subconjunto { A, B, C };

constexpr int kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101, kFnc1 = 102;
constexpr int kInicioA = 103, kInicioB = 104, kInicioC = 105;
// The automatic packer's mark for FNC1 among the characters.
constexpr int kMarcaFnc1 = -1;

// Takes an int so that kMarcaFnc1 can be tested too: it is no digit, so it ends a digit run.
bool Digito(int c) { return c >= '0' && c <= '9'; }

// The symbol value an invocation ">x" stands for; -1 when ">x" is none.
int Invocacao(char x) {
  switch (x) {
    case '<': return 62;
    case '0': return 30;
    case '=': return 94;
    case '9': return kInicioA;
    case ':': return kInicioB;
    case ';': return kInicioC;
    // ">1" to ">8" are consecutive, 95 to 102, so ">5" gives 95 + 4 = 99, CODE C. Start codes lie
    // above them, which is why callers test for one with >= kInicioA.
    default: return x >= '1' && x <= '8' ? 95 + (x - '1') : -1;
  }
}

// The character a data value of subset A or B stands for; -1 for function values.
int Caractere(int v, Subconjunto s) {
  // Values below 64 mean the same in A and B: 33 is "A" in both. From 64 the subsets part: 65 is
  // "a" in B and control character 1 in A.
  if (v < 64) return v + 32;
  if (v >= 96) return -1;
  return s == Subconjunto::B ? v + 32 : v - 64;
}

// The modulo-10 check digit of a run of digits, weights 3 and 1 from the right.
char DigitoModulo10(const std::string& digitos) {
  int soma = 0, peso = 3;
  // 4 - peso swaps 3 and 1. For "123" the sum is 3*3 + 2*1 + 1*3 = 14, so the digit is 6; the last
  // % 10 turns 10 into 0 when the sum is a multiple of ten.
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it, peso = 4 - peso) soma += (*it - '0') * peso;
  return static_cast<char>('0' + (10 - soma % 10) % 10);
}

// Keeps the symbol values and both texts in step: Valor adds a symbol with its text, Funcao a
// symbol that has none.
class Empacotador {
 public:
  Code128Zpl r;

  void Valor(int v, Subconjunto s) {
    r.valores.push_back(v);
    if (s == Subconjunto::C) {
      r.lido += static_cast<char>('0' + v / 10);
      r.lido += static_cast<char>('0' + v % 10);
      r.legivel += r.lido.substr(r.lido.size() - 2);
      return;
    }
    const int c = Caractere(v, s);
    if (c < 0) return;
    r.lido += static_cast<char>(c);
    // Control characters and DEL reach the scanner's text but not the printed line.
    if (c >= 32 && c < 127) r.legivel += static_cast<char>(c);
  }
  void Funcao(int v) { r.valores.push_back(v); }
};

// Default mode: subsets as the data invokes them.
Code128Zpl Invocado(const std::string& d) {
  Empacotador e;
  size_t i = 0;
  Subconjunto s = Subconjunto::B;
  if (d.size() >= 2 && d[0] == '>' && Invocacao(d[1]) >= kInicioA) {
    const int inicio = Invocacao(d[1]);
    s = inicio == kInicioA ? Subconjunto::A : inicio == kInicioB ? Subconjunto::B : Subconjunto::C;
    i = 2;
  }
  e.Funcao(s == Subconjunto::A ? kInicioA : s == Subconjunto::B ? kInicioB : kInicioC);
  bool deslocado = false;  // after SHIFT, one symbol of the other of A and B
  while (i < d.size()) {
    // The subset for this pass alone; s stays as it was, so a SHIFT needs no symbol to undo it.
    const Subconjunto agora =
        !deslocado ? s : s == Subconjunto::A ? Subconjunto::B : Subconjunto::A;
    deslocado = false;
    const int invocado = d[i] == '>' && i + 1 < d.size() ? Invocacao(d[i + 1]) : -1;
    if (invocado >= 0) {
      i += 2;
      if (invocado >= kInicioA) continue;  // a start code inside the data starts nothing
      if (agora == Subconjunto::C) {
        // In subset C only the subset changes and FNC1 are invocations.
        if (invocado == kCodeB) s = Subconjunto::B;
        else if (invocado == kCodeA) s = Subconjunto::A;
        else if (invocado != kFnc1) continue;
        e.Funcao(invocado);
      } else if (invocado == kCodeC) {
        s = Subconjunto::C;
        // 100 is CODE B only when met in A, and 101 is CODE A only when met in B. In its own
        // subset each is FNC4 and falls through to Valor, which records the symbol without text.
        e.Funcao(invocado);
      } else if ((invocado == kCodeB && agora == Subconjunto::A) || (invocado == kCodeA && agora == Subconjunto::B)) {
        s = invocado == kCodeB ? Subconjunto::B : Subconjunto::A;
        e.Funcao(invocado);
      } else if (invocado == kShift) {
        e.Funcao(invocado);
        deslocado = true;
      } else {
        e.Valor(invocado, agora);  // "^", ">", "~", DEL/US, FNC2..4, FNC1
      }
      continue;
    }
    if (agora == Subconjunto::B) {
      // Unsigned, so that bytes above 127 are reported by their value and not as negatives.
      const unsigned char c = static_cast<unsigned char>(d[i]);
      if (c < 32 || c > 126)
        throw MorvaError("caractere " + std::to_string(c) + " fora do subconjunto B do Code 128");
      e.Valor(c - 32, agora);
      ++i;
      continue;
    }
    // Subsets A and C: a pair of digits is one value.
    if (!Digito(d[i])) {
      ++i;
      continue;
    }
    // Only the digit is dropped, so that the ">" is read again as a possible invocation: in "1>6"
    // the 1 goes and CODE B still takes effect.
    if (i + 1 >= d.size() || d[i + 1] == '>') {
      ++i;
      continue;
    }
    if (!Digito(d[i + 1])) {
      i += 2;
      continue;
    }
    const int v = (d[i] - '0') * 10 + (d[i + 1] - '0');
    i += 2;
    if (agora == Subconjunto::C) {
      e.Valor(v, agora);
    } else if (v == kCodeC) {
      s = Subconjunto::C;
      e.Funcao(v);
    } else if (v == kShift) {
      e.Funcao(v);
      deslocado = true;
    } else {
      e.Valor(v, agora);
    }
  }
  return e.r;
}

// The text of automatic and UCC/EAN modes: characters, FNC1 marked.
std::vector<int> Caracteres(const std::string& d) {
  std::vector<int> r;
  for (size_t i = 0; i < d.size(); ++i) {
    const int invocado = d[i] == '>' && i + 1 < d.size() ? Invocacao(d[i + 1]) : -1;
    if (invocado < 0) {
      r.push_back(static_cast<unsigned char>(d[i]));
      continue;
    }
    ++i;
    // The three character invocations are B values, so adding 32 restores the character: 30
    // becomes 62, ">".
    if (invocado == kFnc1) r.push_back(kMarcaFnc1);
    else if (invocado == 62 || invocado == 30 || invocado == 94) r.push_back(invocado + 32);
  }
  return r;
}

// Automatic packing: four or more digits in subset C, the rest in B (A for control characters).
Code128Zpl Automatico(const std::vector<int>& t) {
  Empacotador e;
  auto digitos = [&](size_t k) {
    size_t n = 0;
    while (k + n < t.size() && Digito(t[k + n])) ++n;
    return n;
  };
  // Leading FNC1 marks are passed over, so the start subset suits the first real character.
  size_t primeiro = 0;
  while (primeiro < t.size() && t[primeiro] == kMarcaFnc1) ++primeiro;
  if (primeiro == t.size()) throw MorvaError("Code 128 sem dados");
  const size_t d0 = digitos(primeiro);
  Subconjunto s = Subconjunto::B;
  if ((d0 >= 4 && d0 % 2 == 0) || (d0 == 2 && primeiro + 2 == t.size())) {
    s = Subconjunto::C;
  } else {
    for (size_t k = primeiro; k < t.size(); ++k) {
      // Characters 32 to 95 exist in both A and B and decide nothing; the first one outside that
      // range settles the start.
      if (t[k] == kMarcaFnc1 || (t[k] >= 32 && t[k] < 96)) continue;
      if (t[k] < 32) s = Subconjunto::A;
      break;
    }
  }
  e.Funcao(s == Subconjunto::A ? kInicioA : s == Subconjunto::B ? kInicioB : kInicioC);
  size_t k = 0;
  while (k < t.size()) {
    const int c = t[k];
    if (c == kMarcaFnc1) {
      e.Funcao(kFnc1);
      ++k;
      continue;
    }
    if (c > 127) throw MorvaError("caractere " + std::to_string(c) + " fora do Code 128");
    if (s == Subconjunto::C) {
      if (digitos(k) >= 2) {
        e.Valor((t[k] - '0') * 10 + (t[k + 1] - '0'), s);
        k += 2;
        continue;
      }
      // Changes subset without consuming the character, which the next pass encodes.
      s = c < 32 ? Subconjunto::A : Subconjunto::B;
      e.Funcao(s == Subconjunto::A ? kCodeA : kCodeB);
      continue;
    }
    const size_t corrida = digitos(k);
    // An odd run gives its first digit to the current subset, and the even rest goes to C: "12345"
    // packs as 104, 17, 99, 23, 45.
    if (corrida >= 4 && corrida % 2 == 0) {
      e.Funcao(kCodeC);
      s = Subconjunto::C;
      continue;
    }
    if (c < 32 && s == Subconjunto::B) {
      e.Funcao(kCodeA);
      s = Subconjunto::A;
    } else if (c >= 96 && s == Subconjunto::A) {
      e.Funcao(kCodeB);
      s = Subconjunto::B;
    }
    // Control characters follow at 64 in subset A: tab, 9, is 73.
    e.Valor(c < 32 ? c + 64 : c - 32, s);
    ++k;
  }
  return e.r;
}

Code128Zpl Ucc(const std::string& d) {
  std::string digitos;
  for (const char c : d)
    if (Digito(c) && digitos.size() < 19) digitos += c;
  // Nineteen digits plus the check digit make twenty, so the loop below can read pairs without
  // running past the end.
  digitos.resize(19, '0');
  digitos += DigitoModulo10(digitos);
  Empacotador e;
  e.Funcao(kInicioC);
  e.Funcao(kFnc1);
  for (size_t k = 0; k < digitos.size(); k += 2) e.Valor((digitos[k] - '0') * 10 + (digitos[k + 1] - '0'), Subconjunto::C);
  e.r.legivel = "(" + digitos.substr(0, 2) + ") " + digitos.substr(2);
  return e.r;
}

Code128Zpl UccEan(const std::string& d) {
  std::string legivel, barras;
  for (const int c : Caracteres(d)) {
    if (c == kMarcaFnc1) {
      // FNC1 travels as the group separator because the bars are a string here; it turns back into
      // the mark before packing.
      barras += '\x1d';
      continue;
    }
    legivel += static_cast<char>(c);
    if (c != '(' && c != ')' && c != ' ') barras += static_cast<char>(c);
  }
  // (00) takes 18 digits, (01) and (02) 14; the last one is the check digit.
  const bool soDigitos = barras.find_first_not_of("0123456789") == std::string::npos;
  if (soDigitos && ((barras.rfind("00", 0) == 0 && barras.size() == 19) ||
                    ((barras.rfind("01", 0) == 0 || barras.rfind("02", 0) == 0) && barras.size() == 15))) {
    // The two-digit identifier stays out of the sum: "(01)1234567890123" sums to 109 over its 13
    // digits and gains a 1.
    const char digito = DigitoModulo10(barras.substr(2));
    barras += digito;
    legivel += digito;
  }
  std::vector<int> t{kMarcaFnc1};
  for (const char c : barras) t.push_back(c == '\x1d' ? kMarcaFnc1 : static_cast<unsigned char>(c));
  Code128Zpl r = Automatico(t);
  // Replaces the packer's line, which lacks the parentheses and blanks.
  r.legivel = legivel;
  return r;
}

}  // namespace

Code128Zpl CodificaCode128Zpl(const std::string& dados, char modo) {
  Code128Zpl r;
  switch (modo) {
    case 'A': r = Automatico(Caracteres(dados)); break;
    case 'U': r = Ucc(dados); break;
    case 'D': r = UccEan(dados); break;
    default: r = Invocado(dados); break;
  }
  // A lone start code means that nothing was encoded, as with data that is only ">;".
  if (r.valores.size() < 2) throw MorvaError("Code 128 sem dados");
  return r;
}

}  // namespace morva::zplpreview
