#include <gtest/gtest.h>

#include "platform/zplpreview/ComandoZpl.h"

namespace morva::zplpreview {
namespace {

std::string Descreve(const std::vector<ComandoZpl>& cs) {
  std::string r;
  for (const ComandoZpl& c : cs) r += c.Rotulo() + "[" + c.parametros + "]";
  return r;
}

TEST(ComandoZpl, SplitsAProgramAsThePrinterReadsIt) {
  struct Caso {
    const char* programa;
    const char* comandos;
  };
  const Caso casos[] = {
      {"^XA^FO10,20^FDAbc^FS^XZ", "^XA[]^FO[10,20]^FD[Abc]^FS[]^XZ[]"},
      // A font command takes its font letter or digit into its parameters.
      {"^A0N,30,20^ADR,18^A@N,5", "^A[0N,30,20]^A[DR,18]^A[@N,5]"},
      // Line ends between commands are dropped; field data keeps a tilde and a comma.
      {"^XA\r\n^LH0,0\n^FDa~b,c^FS", "^XA[]^LH[0,0]^FD[a~b,c]^FS[]"},
      // Tilde commands stand on their own; text before the first command is ignored.
      {"lixo~DGR:X.GRF,2,1,FF^XA", "~DG[R:X.GRF,2,1,FF]^XA[]"},
      {"^bcn,90,Y^fdX^fs", "^BC[n,90,Y]^FD[X]^FS[]"},
      {"", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(Descreve(LeProgramaZpl(c.programa)), c.comandos) << c.programa;
}

TEST(ComandoZpl, FieldsAreSplitAtCommasWithAbsentOnesEmpty) {
  const ComandoZpl c{'^', "BC", "N,,Y"};
  EXPECT_EQ(c.Campos(), (std::vector<std::string>{"N", "", "Y"}));
}

}  // namespace
}  // namespace morva::zplpreview
