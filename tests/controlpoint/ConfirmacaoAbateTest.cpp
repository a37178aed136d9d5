// The slaughter record's write path without a screen: what one confirmation writes, in what
// order, and what it refuses under the day's sequence lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controlpoint/ConfirmacaoAbate.h"
#include "integration/TCorrelacaoAbate.h"
#include "platform/core/MorvaError.h"
#include "tests/controlpoint/PontoControleFixture.h"

namespace morva::controlpoint {
namespace {

// Stands in for the traceability service: records what it was asked, fails when told to.
class CorrelacaoTeste : public TCorrelacaoAbate {
 public:
  TCorrelacionamento Envia(db::Connection& c, double, const Value&, const Value& idRegistro) override {
    // Inside the transaction: the record is already there for the report to read.
    vistos.push_back(c.Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :I",
                             {{"I", idRegistro}})
                         .FieldValue("N")
                         .ToInt64());
    if (!falha.empty()) throw MorvaError(falha);
    TCorrelacionamento r;
    r.enviado = !guardar;
    r.identificador = "Lote 1-1";
    r.recusa = recusa;
    return r;
  }
  void RegistraRemocao(db::Connection&, double empresa, const TCorrelacionamento& enviado) override {
    removidos.push_back(enviado.identificador + " empresa " + std::to_string(static_cast<int>(empresa)));
  }
  // A report kept to be sent later: removed with its record, inside the removal's transaction
  // (the record is already gone when it is asked).
  bool RemoveGuardado(db::Connection& c, double empresa, const Value& idRegistro) override {
    guardadosRemovidos.push_back(std::to_string(static_cast<int>(empresa)) + "/" + idRegistro.ToText() + "/" +
                                 (c.InTransaction() ? "tx" : "sem tx") + "/" +
                                 c.Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE = :I",
                                         {{"I", idRegistro}})
                                     .FieldValue("N")
                                     .ToText());
    if (!falhaAoRemover.empty()) throw MorvaError(falhaAoRemover);
    return guardadoJaEntregue;
  }
  bool guardar = false, guardadoJaEntregue = false;
  std::string falha, recusa, falhaAoRemover;
  std::vector<std::string> guardadosRemovidos;
  std::vector<int64_t> vistos;
  std::vector<std::string> removidos;
};

class ConfirmacaoAbateTest : public test::PontoControleFixture {
 protected:
  // An animal of lot 11 (10 heads, destination UE) as a screen would pass it.
  TAnimalConfirmacao Animal(const std::string& numero, const Value& idDia) {
    TAnimalConfirmacao a;
    a.sequencia.dataAbate = Dia();
    a.sequencia.empresa = 1;
    a.sequencia.porEmpresa = true;
    a.sequencia.idLoteAbate = Value(11);
    a.estacao = kEstacao;
    a.quantidadeCbLote = Value(10);
    a.sequenciaLote = Value(1);
    a.siglaDestino = "UE";
    a.numeroBrinco = Value(numero);
    a.idDIA = idDia;
    a.sexo = Value("M");
    a.idIdade = Value(2);
    a.idadeMeses = Value(20);
    a.idRaca = Value(1);
    for (TAnomaliaItem* i : {&a.anomalias.DIA, &a.anomalias.sexo}) i->validar = true;
    a.anomalias.DIA.siglaMotivo = "B#D.I.A.";
    a.anomalias.sexo.siglaMotivo = "S#D.I.A.";
    return a;
  }
  DataSet Registros() {
    return Db().Query(
        "SELECT ID_LOTE_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, CRACHA, RESULTADO_CLASSIFICACAO, ESTACAO "
        "FROM MORVA_PEC.REGISTRO_ABATE WHERE NUMERO_BRINCO NOT LIKE 'REG%' ORDER BY SEQUENCIA_ABATE");
  }
  int64_t Anomalias() {
    return Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.HISTORICO_ANOMALIA").FieldValue("N").ToInt64();
  }
  CorrelacaoTeste correlacao_;
};

TEST_P(ConfirmacaoAbateTest, WritesTheRecordAndItsAnomalyRowsInTheirOrder) {
  Sql("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
      "VALUES (1, 'CONTUSAO', 1), (1, 'HEMATOMA', 0)");
  TConfirmacaoAbate unidade(Db(), correlacao_);
  TAnimalConfirmacao a = Animal("1053100012345671", Value(1));
  a.sexo = Value("F");
  a.anomalias.sexo.desclassificado = true;
  a.anomalias.desclassificadoCanaleta = true;
  a.motivosManuais = {"CONTUSAO", "HEMATOMA", "SEM-REGRA"};
  a.crachaDaSequencia = true;
  const TResultadoConfirmacao r = unidade.Confirma(a);
  ASSERT_TRUE(r.registro) << r.recusa->tecnica;
  EXPECT_FALSE(r.recusa);
  EXPECT_EQ(r.registro->sequenciaAbate.ToInt64(), 1);
  EXPECT_EQ(r.registro->resultadoClassificacao, "NE");
  EXPECT_FALSE(r.registro->loteMudou);
  EXPECT_FALSE(r.registro->correlacao);  // the animal does not ask for a report
  const std::vector<TLinhaAnomalia> esperadas = {
      {"NE", "S#D.I.A.", "CAL"}, {"NE", "CONTUSAO", "CAL"}, {"EX", "HEMATOMA", "CAL"}};
  EXPECT_EQ(r.registro->anomalias, esperadas);
  EXPECT_EQ(Anomalias(), 3);
  DataSet q = Registros();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldValue("ID_LOTE_ABATE").ToInt64(), 11);
  EXPECT_EQ(q.FieldText(q.FieldIndex("CRACHA")), "0001");
  EXPECT_EQ(q.FieldText(q.FieldIndex("ESTACAO")), kEstacao);
  EXPECT_FALSE(Db().InTransaction());
  // A second animal gets the next sequence; an ear tag without a document is marked "B#D.I.A.".
  TAnimalConfirmacao b = Animal("77", Value::Null());
  b.anomalias.DIA.desclassificado = true;
  const TResultadoConfirmacao r2 = unidade.Confirma(b);
  ASSERT_TRUE(r2.registro);
  EXPECT_EQ(r2.registro->sequenciaAbate.ToInt64(), 2);
  EXPECT_EQ(r2.registro->anomalias, (std::vector<TLinhaAnomalia>{{"NE", "B#D.I.A.", "CAL"}}));
}

// What is read again under the lock refuses with nothing written: the animal registered by
// another station, the lot another station filled.
TEST_P(ConfirmacaoAbateTest, RefusalsUnderTheLockWriteNothing) {
  struct Caso {
    const char* nome;
    int registrosNoLote;  // records already in lot 11 (10 heads)
    bool jaRegistrado;    // document 1 already registered
    bool escala;
    TRecusaConfirmacao::Tipo tipo;
    const char* mensagem;
    int passo;
    int lote = 11;  // the screen's lot
  };
  const Caso casos[] = {
      // A date without lots left a lot 0 on the screen; a lot removed meanwhile: no lot.
      {"sem lote", 0, false, false, TRecusaConfirmacao::Tipo::SemLote, "Selecione o LOTE para poder CONFIRMAR!",
       passo::Lote, 0},
      {"lote que não existe", 0, false, true, TRecusaConfirmacao::Tipo::SemLote,
       "Selecione o LOTE para poder CONFIRMAR!", passo::Lote, 999},
      {"já lido", 0, true, false, TRecusaConfirmacao::Tipo::BrincoJaLido, "Brinco já foi lido", passo::Brinco},
      {"lote cheio, manual", 10, false, false, TRecusaConfirmacao::Tipo::LoteEncerrado, "LOTE ENCERRADO!",
       passo::Lote},
      // The schedule's next lot (12) does not hold the animal's document: it stays out of it.
      {"lote cheio, escala, documento de outro lote", 10, false, true, TRecusaConfirmacao::Tipo::LoteEncerrado,
       "LOTE ENCERRADO!", passo::Lote},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Sql("DELETE FROM MORVA_PEC.REGISTRO_ABATE");
    for (int i = 1; i <= c.registrosNoLote; ++i) Abatido(100 + i, 11, i);
    if (c.jaRegistrado)
      Sql("INSERT INTO MORVA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, DATA_ABATE, CODIGO_EMPRESA, ID_LOTE_ABATE, "
          "SEQUENCIA_ABATE, NUMERO_BRINCO, ID_DIA) VALUES (99, :d, 1, 11, 1, '1053100012345671', 1)",
          {{"d", Value(Dia())}});
    const int64_t antes = Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE").FieldValue("N").ToInt64();
    TConfirmacaoAbate unidade(Db(), correlacao_);
    TAnimalConfirmacao a = Animal("1053100012345671", Value(1));
    a.loteDaEscala = c.escala;
    a.sequencia.idLoteAbate = Value(c.lote);
    const TResultadoConfirmacao r = unidade.Confirma(a);
    ASSERT_TRUE(r.recusa);
    EXPECT_EQ(r.recusa->tecnica, "");
    EXPECT_FALSE(r.registro);
    EXPECT_EQ(r.recusa->tipo, c.tipo);
    EXPECT_EQ(r.recusa->mensagem, c.mensagem);
    EXPECT_EQ(r.recusa->passo, c.passo);
    EXPECT_EQ(Db().Query("SELECT COUNT(*) N FROM MORVA_PEC.REGISTRO_ABATE").FieldValue("N").ToInt64(), antes);
    EXPECT_EQ(Anomalias(), 0);
    EXPECT_FALSE(Db().InTransaction());
  }
}

// Schedule mode: an animal without a document whose screen's lot another station filled goes
// to the lot the schedule gives for the sequence now due, and the result says so.
TEST_P(ConfirmacaoAbateTest, InScheduleModeAFullLotGivesWayToTheSchedulesLot) {
  Parametros("", "");  // the schedule reads the company's parameter row
  for (int i = 1; i <= 10; ++i) Abatido(100 + i, 11, i);
  TConfirmacaoAbate unidade(Db(), correlacao_);
  TAnimalConfirmacao a = Animal("77", Value::Null());
  a.loteDaEscala = true;
  const TResultadoConfirmacao r = unidade.Confirma(a);
  ASSERT_TRUE(r.registro) << r.recusa->mensagem << r.recusa->tecnica;
  EXPECT_TRUE(r.registro->loteMudou);
  EXPECT_EQ(r.registro->idLoteAbate.ToInt64(), 12);
  EXPECT_EQ(r.registro->sequenciaAbate.ToInt64(), 11);
  DataSet q = Registros();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldValue("ID_LOTE_ABATE").ToInt64(), 12);
  // Once the schedule has no lot left (lot 12 full too), the animal is refused.
  for (int i = 12; i <= 15; ++i) Abatido(100 + i, 12, i);
  const TResultadoConfirmacao fim = unidade.Confirma(Animal("78", Value::Null()));
  ASSERT_TRUE(fim.recusa);
  EXPECT_EQ(fim.recusa->tipo, TRecusaConfirmacao::Tipo::LoteEncerrado);
}

// The report runs inside the transaction after the record; its failure takes everything back;
// a refusal keeps the record; a removed record of a sent report leaves a log for support.
TEST_P(ConfirmacaoAbateTest, TheReportIsPartOfTheTransactionAndARemovalIsTold) {
  TConfirmacaoAbate unidade(Db(), correlacao_);
  TAnimalConfirmacao a = Animal("1053100012345671", Value(1));
  a.reportaEcoTrace = true;
  a.anomalias.sexo.desclassificado = true;
  correlacao_.falha = "serviço fora";
  const TResultadoConfirmacao falhou = unidade.Confirma(a);
  ASSERT_TRUE(falhou.recusa);
  EXPECT_EQ(falhou.recusa->tipo, TRecusaConfirmacao::Tipo::Integracao);
  EXPECT_EQ(falhou.recusa->mensagem, "Falha na Integração Ecotrace - Correlacionamento");
  EXPECT_EQ(falhou.recusa->passo, passo::Confirma);
  EXPECT_EQ(falhou.recusa->tecnica, "serviço fora");
  EXPECT_EQ(correlacao_.vistos, std::vector<int64_t>{1});
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_EQ(Anomalias(), 0);
  EXPECT_FALSE(Db().InTransaction());

  correlacao_.falha.clear();
  correlacao_.recusa = "EcoTrace recusou o correlacionamento: rejeitado";
  const TResultadoConfirmacao ok = unidade.Confirma(a);
  ASSERT_TRUE(ok.registro);
  ASSERT_TRUE(ok.registro->correlacao);
  EXPECT_EQ(ok.registro->correlacao->recusa, correlacao_.recusa);
  EXPECT_EQ(Registros().RecordCount(), 1);

  EXPECT_TRUE(unidade.RemoveAposFalhaEtiqueta(ok.registro->idRegistroAbate));
  EXPECT_EQ(correlacao_.removidos, std::vector<std::string>{"Lote 1-1 empresa 1"});
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_EQ(Anomalias(), 0);
  // A record without a sent report is removed without a log row.
  const TResultadoConfirmacao semRelato = unidade.Confirma(Animal("1053100012345682", Value(2)));
  ASSERT_TRUE(semRelato.registro);
  EXPECT_FALSE(unidade.RemoveAposFalhaEtiqueta(semRelato.registro->idRegistroAbate));
  EXPECT_EQ(correlacao_.removidos.size(), 1u);
}

// In the "enviar depois" mode the report is kept, not sent: a record whose label failed takes
// its kept report with it in one transaction, and only a report already delivered meanwhile
// asks support to cancel it. A failure to remove the kept report leaves the record too.
TEST_P(ConfirmacaoAbateTest, ARemovedRecordTakesItsKeptReportInTheSameTransaction) {
  TConfirmacaoAbate unidade(Db(), correlacao_);
  correlacao_.guardar = true;
  auto confirma = [&](const std::string& numero, int dia) {
    TAnimalConfirmacao a = Animal(numero, Value(dia));
    a.reportaEcoTrace = true;
    const TResultadoConfirmacao r = unidade.Confirma(a);
    EXPECT_TRUE(r.registro);
    return r.registro ? r.registro->idRegistroAbate : Value::Null();
  };
  const Value id1 = confirma("1053100012345671", 1);
  correlacao_.falhaAoRemover = "tabela travada";
  EXPECT_THROW(unidade.RemoveAposFalhaEtiqueta(id1), MorvaError);
  EXPECT_EQ(Registros().RecordCount(), 1);  // rolled back with the kept report
  EXPECT_FALSE(Db().InTransaction());

  correlacao_.falhaAoRemover.clear();
  EXPECT_FALSE(unidade.RemoveAposFalhaEtiqueta(id1));
  EXPECT_EQ(Registros().RecordCount(), 0);
  EXPECT_TRUE(correlacao_.removidos.empty());

  const Value id2 = confirma("1053100012345682", 2);
  correlacao_.guardadoJaEntregue = true;  // the sender delivered it before the label failed
  EXPECT_TRUE(unidade.RemoveAposFalhaEtiqueta(id2));
  EXPECT_EQ(correlacao_.guardadosRemovidos,
            (std::vector<std::string>{"1/" + id1.ToText() + "/tx/0", "1/" + id1.ToText() + "/tx/0",
                                      "1/" + id2.ToText() + "/tx/0"}));
  // The kept report's removal wrote the reconciliation row itself: no second one.
  EXPECT_TRUE(correlacao_.removidos.empty());
}

// A confirmation waiting for another station's lock says so once, then writes.
TEST_P(ConfirmacaoAbateTest, AWaitForAnotherStationIsToldOnce) {
  TGlobal_Library outra;
  outra.Open(database_->params(), "1");
  db::Connection& o = outra.DBXConnection();
  o.Begin();
  o.LockForTransaction(TConfirmacaoAbate::ChaveSequencia(Dia(), 1));
  TConfirmacaoAbate unidade(Db(), correlacao_);
  int avisos = 0;
  unidade.SetAoAguardar([&] {
    ++avisos;
    if (o.InTransaction()) o.Rollback();  // the other station finishes
  });
  const TResultadoConfirmacao r = unidade.Confirma(Animal("1053100012345671", Value(1)));
  ASSERT_TRUE(r.registro) << r.recusa->tecnica;
  EXPECT_EQ(avisos, 1);
  // Without a transaction there is nothing to hold the lock.
  EXPECT_THROW(Db().LockForTransaction(1), MorvaError);
}

MORVA_INSTANTIATE_BACKENDS(ConfirmacaoAbateTest);

}  // namespace
}  // namespace morva::controlpoint
