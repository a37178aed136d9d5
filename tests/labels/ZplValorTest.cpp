#include <gtest/gtest.h>

#include "labels/ZplValor.h"

namespace morva::labels {
namespace {

TEST(SubstituiValorZpl, ValuesPrintAsCharactersAndNeverRunAsCommands) {
  struct Case {
    const char* program;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      // without ^ or ~ nothing changes but the placeholder
      {"^XA^FO10,10^FD<<N>>^FS^XZ", "Fazenda_Boa Vista", "^XA^FO10,10^FDFazenda_Boa Vista^FS^XZ"},
      {"^XA^FO10,10^FD<<N>>^FS^XZ", "Boi", "^XA^FO10,10^FDBoi^FS^XZ"},
      // field data: the field gets ^FH and the value's ^ and ~ their hexadecimal escape
      {"^XA^FO10,10^A0N,30^FD<<N>>^FS^XZ", "A^FS^XZ~JA", "^XA^FO10,10^A0N,30^FH_^FDA_5EFS_5EXZ_7EJA^FS^XZ"},
      {"^xa^fo1,1^fdNome: <<n>>^fs", "x^y", "^xa^fo1,1^FH_^fdNome: x_5Ey^fs"},
      // a field that has ^FH already: its escape character, and that character escaped too
      {"^FO1,1^FH^FD<<N>>^FS", "a_b^c", "^FO1,1^FH^FDa_5Fb_5Ec^FS"},
      {"^FO1,1^FH\\^FD<<N>>^FS", "a\\b~", "^FO1,1^FH\\^FDa\\5Cb\\7E^FS"},
      // the field's own data uses "_": another escape character is chosen
      {"^FO1,1^FDLote_<<N>>^FS", "^", "^FO1,1^FH\\^FDLote_\\5E^FS"},
      // ^FV fields too; ^FH belongs to one field only
      {"^FO1,1^FH^FDx^FS^FO2,2^FV<<N>>^FS", "~", "^FO1,1^FH^FDx^FS^FO2,2^FH_^FV_7E^FS"},
      // a command parameter cannot hold them at all
      {"^XA^FO<<N>>,10^FDx^FS^XZ", "10^XZ", "^XA^FO10XZ,10^FDx^FS^XZ"},
      {"<<N>>", "~JA^XA", "JAXA"},
      // every occurrence, in any letter case, each escaped for its own field
      {"^FO1,1^FD<<N>>^FS^FO2,2^FD<<n>>^FS", "^", "^FO1,1^FH_^FD_5E^FS^FO2,2^FH_^FD_5E^FS"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituiValorZpl(c.program, "<<N>>", c.value), c.expected) << c.program;
}

}  // namespace
}  // namespace morva::labels
