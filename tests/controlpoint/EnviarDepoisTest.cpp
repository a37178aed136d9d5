// The confirmation in the EcoTrace "enviar depois" mode: the report kept in the outbox with
// the record, the service never asked while the sequence is held.
#include <gtest/gtest.h>

#include "integration/EnviaCorrelacionamentoEcoTrace.h"
#include "integration/TFMXEcoTrace.h"
#include "tests/controlpoint/PontoControleFixture.h"
#include "tests/support/Componente.h"

namespace morva::controlpoint {
namespace {

using test::Componente;
using test::PontoControleFixture;

// Animals are confirmed on the control point's screen while ENVIAR_ECOTRACE_DEPOIS is 1, and the
// database is then read to see what the confirmation left. Each case starts with
// ComLoteEServicoFora, which writes the parameters and integration rows before it opens the screen
// and picks a lot. Readings then enter through ProcessaLeitura, and the outcome is judged from the
// outbox, the slaughter records, the integration log and the screen's message lines.
class EnviarDepois : public PontoControleFixture {
 protected:
  // EcoTrace configured at an address where nothing answers: the direct mode would fail.
  TF_PontoControleRastreabilidade1& ComLoteEServicoFora(const std::string& parametros, const std::string& valores) {
    Parametros(parametros, valores);
    // Called on the class, not on an object, so what it clears outlives one screen; a case must
    // not start with a token left by an earlier one.
    TFMXEcoTrace::EsqueceTokens();
    Sql("UPDATE MORVA_VEN.ENTIDADE SET CPF_CNPJ = '123.456.789-09', RG_INSCRICAO = 'IE-77' WHERE ID_ENTIDADE = 1");
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
        "(1, 'ECOTRACE', 'u@x', 's', 'http://127.0.0.1:1')");
    Sql("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
        "STORED_PROCEDURE) VALUES (1, 1, 'EnviaCorrelacionamentoAbate', 'http://127.0.0.1:1/api/x')");
    auto& t = Abre();
    // The choice is set before the key is sent: F1 + 2 is F3, which opens the lot dialog, and the
    // dialog needs its answer while Type is still running.
    DialogoEscolhe(101);
    t.Type(forms::vk::F1 + 2);
    return t;
  }
  int64_t Conta(const std::string& sql) { return Db().Query(sql).FieldValue(0).ToInt64(); }
};

TEST_P(EnviarDepois, ADeadServiceNeitherStopsTheLineNorLosesAReport) {
  auto& t = ComLoteEServicoFora("MODO_DESCLASSIFICACAO_RASTREAB, ENVIAR_ECOTRACE_DEPOIS", "2, 1");
  for (const char* brinco : {"1053100012345671", "1053100012345682"}) {
    t.ProcessaLeitura(brinco);
    t.ProcessaLeitura("900000");
    EXPECT_EQ(Mensagem(), "CONFIRMADO!") << t.LinhaMensagemTecnica().caption;
  }
  // The inner join drops a report whose record does not exist, so the count of 2 also proves that
  // each report has its record. The order by sequence lets the loop match row and number.
  DataSet s = Db().Query("SELECT s.SITUACAO, s.SEQUENCIA_ABATE, s.CODIGO_EMPRESA, s.TENTATIVAS, s.MENSAGEM, "
                         "s.IDENTIFICADOR, r.SEQUENCIA_ABATE SEQ_REGISTRO FROM MORVA_MAT.ECOTRACE_SAIDA s "
                         "JOIN MORVA_PEC.REGISTRO_ABATE r ON r.ID_REGISTRO_ABATE = s.ID_REGISTRO_ABATE "
                         "ORDER BY s.SEQUENCIA_ABATE");
  ASSERT_EQ(s.RecordCount(), 2);
  for (int seq = 1; seq <= 2; ++seq, s.Next()) {
    EXPECT_EQ(s.FieldText(0), "pendente");
    EXPECT_EQ(s.FieldValue("SEQUENCIA_ABATE").ToInt64(), seq);
    EXPECT_EQ(s.FieldValue("SEQ_REGISTRO").ToInt64(), seq);
    EXPECT_EQ(s.FieldValue("CODIGO_EMPRESA").ToInt64(), 1);
    EXPECT_EQ(s.FieldValue("TENTATIVAS").ToInt64(), 0);
    // The number must already be inside the stored message: for the second animal the text
    // contains "v_nr_sequencial":2.
    EXPECT_NE(s.FieldText(s.FieldIndex("MENSAGEM")).find("\"v_nr_sequencial\":" + std::to_string(seq)), std::string::npos);
    EXPECT_EQ(s.FieldText(s.FieldIndex("IDENTIFICADOR")), "Lote 1-1 - Sequêncial " + std::to_string(seq));
  }
  // The service was never asked: no attempt, no log row.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_LOG"), 0);
}

TEST_P(EnviarDepois, AFailedLabelTakesTheUnsentReportWithTheRecord) {
  auto& t = ComLoteEServicoFora("MODO_DESCLASSIFICACAO_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, ENVIAR_ECOTRACE_DEPOIS",
                                "2, 'E', 1");  // no label layout: the label fails
  t.ProcessaLeitura("1053100012345671");
  t.DispatchClick(Componente<forms::TButton>(t, "btnConfirma"));
  // Record and report must disappear together; either one left behind alone shows in one of these
  // two counts.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MORVA_PEC.REGISTRO_ABATE"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MORVA_MAT.ECOTRACE_SAIDA"), 0);
  // Nothing was sent, so there is nothing to cancel at the service.
  EXPECT_EQ(t.LinhaMensagemTecnica().caption.find(kRegistroRemovido), std::string::npos)
      << t.LinhaMensagemTecnica().caption;
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MORVA_MAT.INTEGRACAO_LOG"), 0);
}

TEST_P(EnviarDepois, TheTechnicalLineCountsReportsWaitingOverAMinute) {
  auto& t = ComLoteEServicoFora("MODO_DESCLASSIFICACAO_RASTREAB, ENVIAR_ECOTRACE_DEPOIS", "2, 1");
  t.ProcessaLeitura("1053100012345671");
  t.ProcessaLeitura("900000");
  t.ProcessaLeitura("1053100012345682");
  t.ProcessaLeitura("900000");
  ASSERT_EQ(Mensagem(), "CONFIRMADO!");
  const std::string antes = t.LinhaMensagemTecnica().caption;
  auto& fila = Componente<forms::TTimer>(t, "tmrFilaEcoTrace");
  // The handler is called directly, so the case does not wait for the timer's interval.
  fila.OnTimer(fila);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, antes);  // written just now: not yet a minute
  // DateTime counts in days and a day has 1440 minutes, so 2.0 / 1440 sets both rows two minutes
  // back. The 2.0 matters: 2 / 1440 in integers is 0.
  Sql("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET DATA_CRIACAO = :t", {{"t", Value(DateTime(DateTime::Now().Days() - 2.0 / 1440))}});
  fila.OnTimer(fila);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "EcoTrace: 2 pendentes");
  EXPECT_EQ(t.LinhaMensagemTecnica().font.color, forms::colors::Red);
  // With no row pending any more, the next tick must replace the red count.
  Sql("UPDATE MORVA_MAT.ECOTRACE_SAIDA SET SITUACAO = 'enviada'");
  fila.OnTimer(fila);
  EXPECT_EQ(t.LinhaMensagemTecnica().caption, "EcoTrace: fila vazia, correlacionamentos enviados");
}

MORVA_INSTANTIATE_BACKENDS(EnviarDepois);

}  // namespace
}  // namespace morva::controlpoint
