/*
 * Creates cattle rows for tests directly in the database and finds the lot that receives them.
 * LoteDaEscala turns company, date and sequence into a lot id, which AdicionaAnimais takes. That
 * function reads the next free id of each table, inserts the parent rows before the rows that
 * refer to them, and then adds one document per animal in batches. Everything runs in one
 * transaction, and the returned list repeats what was written so that a test can compare it.
 */
#include "tests/support/AnimaisLote.h"

#include "hostdb/BatchInserter.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace morva::test {
namespace {

// An empty table gives MAX as NULL, which COALESCE turns into 0, so the first id is 1. Nothing is
// reserved: a second call before the insert returns the same number. Names of tables and columns
// cannot be bound as parameters, hence the concatenation of the literals passed below.
int64_t Proximo(db::Connection& c, const std::string& tabela, const std::string& coluna) {
  return c.Query("SELECT COALESCE(MAX(" + coluna + "), 0) + 1 FROM " + tabela).FieldValue(0).ToInt64();
}

// Pads on the left: 42 with width 6 gives "000042". A number already as wide or wider comes back
// whole; the comparison keeps the unsigned subtraction from wrapping round.
std::string Zeros(int64_t v, size_t largura) {
  std::string s = std::to_string(v);
  return std::string(s.size() < largura ? largura - s.size() : 0, '0') + s;
}

}  // namespace

int64_t LoteDaEscala(db::Connection& c, int64_t empresa, const DateTime& data, int sequencia) {
  const DataSet q = c.Query(
      "SELECT L.ID_LOTE_ABATE FROM MORVA_PEC.LOTE_ABATE L JOIN MORVA_PEC.ORDEM_COMPRA_GADO O "
      "ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO WHERE O.CODIGO_EMPRESA = :E AND L.DATA = :D "
      "AND L.SEQUENCIA = :S",
      {{"E", Value(empresa)}, {"D", Value(data.DateOnly())}, {"S", Value(sequencia)}});
  if (q.IsEmpty()) throw MorvaError("no lot " + std::to_string(sequencia) + " of company " + std::to_string(empresa));
  return q.FieldValue(0).ToInt64();
}

std::vector<AnimalNovo> AdicionaAnimais(db::Connection& c, int64_t idLote, int quantidade, int historicoACada) {
  constexpr int kBoi = 1, kNelore = 1, kMeses = 20;
  // Opened before the ids are read, so that the reads and the inserts that depend on them belong
  // to the same transaction.
  db::Transaction tx(c);
  const DataSet lote = c.Query("SELECT ID_ORDEM_COMPRA_GADO, DATA FROM MORVA_PEC.LOTE_ABATE WHERE ID_LOTE_ABATE = :L",
                               {{"L", Value(idLote)}});
  if (lote.IsEmpty()) throw MorvaError("no lot " + std::to_string(idLote));
  const Value ordem = lote.FieldValue(0);
  const DateTime data = lote.FieldValue(1).ToDateTime();
  const int64_t receb = Proximo(c, "MORVA_PEC.RECEBIMENTO_GADO", "ID_RECEBIMENTO_GADO");
  const int64_t item = Proximo(c, "MORVA_PEC.ITEM_RECEBIMENTO_GADO", "ID_ITEM_RECEBIMENTO_GADO");
  const int64_t gta = Proximo(c, "MORVA_PEC.GTA", "ID_GTA");
  const int64_t curral = Proximo(c, "MORVA_PEC.LOTE_ABATE_CURRAL", "ID_LOTE_ABATE_CURRAL");
  // This id and the next are the first of a run, counted up in the loop; the four above serve one
  // row each.
  const int64_t dia = Proximo(c, "MORVA_PEC.DIA", "ID_DIA");
  const int64_t hist = Proximo(c, "MORVA_PEC.HISTORICO_ANOMALIA_DIA", "ID_HISTORICO_ANOMALIA_DIA");
  const Value n(static_cast<int64_t>(quantidade));
  // The cattle arrive the day before the lot's date. With a quantity of 0 this row and the next
  // three are still inserted, only without documents.
  c.Execute("INSERT INTO MORVA_PEC.RECEBIMENTO_GADO (ID_RECEBIMENTO_GADO, ID_ORDEM_COMPRA_GADO, EQUIPAMENTO_CODIGO, "
            "DATA_RECEBIMENTO) VALUES (:R, :O, 1, :D)",
            {{"R", Value(receb)}, {"O", ordem}, {"D", Value(DateTime(data.Days() - 1))}});
  c.Execute("INSERT INTO MORVA_PEC.ITEM_RECEBIMENTO_GADO (ID_ITEM_RECEBIMENTO_GADO, ID_RECEBIMENTO_GADO, "
            "ID_ESPECIE_GADO, QUANTIDADE) VALUES (:I, :R, :E, :N)",
            {{"I", Value(item)}, {"R", Value(receb)}, {"E", Value(kBoi)}, {"N", n}});
  c.Execute("INSERT INTO MORVA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, ID_ITEM_RECEBIMENTO_GADO, "
            "CURRAL, QUANTIDADE) VALUES (:C, :L, :I, 'C99', :N)",
            {{"C", Value(curral)}, {"L", Value(idLote)}, {"I", Value(item)}, {"N", n}});
  c.Execute("INSERT INTO MORVA_PEC.GTA (ID_GTA, ID_RECEBIMENTO_GADO, ID_LOTE_ABATE, NUMERO_GTA, SERIE, "
            "DESCLASSIFICADO, FAIXA2_M) VALUES (:G, :R, :L, :NUM, 'T', 0, :N)",
            {{"G", Value(gta)}, {"R", Value(receb)}, {"L", Value(idLote)}, {"NUM", Value("T" + Zeros(gta, 6))},
             {"N", n}});
  hostdb::BatchInserter docs(c, "MORVA_PEC.DIA", {"ID_DIA", "ID_GTA", "NUMERO_DIA", "SEXO", "IDADE_MESES",
                                                  "DATA_NASCIMENTO", "ID_RACA", "DESCLASSIFICADO"});
  hostdb::BatchInserter historicos(c, "MORVA_PEC.HISTORICO_ANOMALIA_DIA", {"ID_HISTORICO_ANOMALIA_DIA", "ID_DIA",
                                                                          "MOTIVO_DESCLASSIFICACAO",
                                                                          "RESULTADO_CLASSIFICACAO"});
  std::vector<AnimalNovo> animais;
  for (int i = 0; i < quantidade; ++i) {
    AnimalNovo a;
    a.idDia = dia + i;
    a.numero = "0999" + Zeros(a.idDia, 12);  // 16 digits, apart from the demo's numbering
    // With 3, the positions 2, 5, 8 and so on are marked. The test for 0 must come first, because
    // a remainder by zero is undefined.
    a.historico = historicoACada > 0 && i % historicoACada == historicoACada - 1;
    // The birth date is derived from the age: 20 months of 30.44 days put it 608.8 days before the
    // lot's date.
    docs.Add({Value(a.idDia), Value(gta), Value(a.numero), Value("M"), Value(kMeses),
              Value(DateTime(data.Days() - kMeses * 30.44)), Value(kNelore), Value(a.historico ? 1 : 0)});
    // The list does not hold this animal yet, so its size equals i. The history ids are therefore
    // unique but have gaps: with every third animal marked they are hist + 2, hist + 5 and so on.
    if (a.historico)
      historicos.Add({Value(hist + static_cast<int64_t>(animais.size())), Value(a.idDia), Value("DOC-VENC"), Value("NE")});
    animais.push_back(std::move(a));
  }
  // Documents go first because the history rows carry their ID_DIA, and both batches must be
  // written out before the commit to be part of it.
  docs.Flush();
  historicos.Flush();
  tx.Commit();
  return animais;
}

}  // namespace morva::test
