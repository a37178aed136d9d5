#include "platform/zplpreview/ZplPreview.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/barcode/Code128.h"
#include "platform/barcode/ContextoGrafico.h"
#include "platform/barcode/PinturaSimbolo.h"
#include "platform/barcode/SimboloZint.h"
#include "platform/core/MorvaError.h"
#include "platform/zplpreview/Code128Zpl.h"
#include "platform/zplpreview/ComandoZpl.h"

namespace morva::zplpreview {
namespace {

using barcode::Simbologia;

// Pictures larger than this (dots a side) are refused: a layout's ^PW or ^LL is outside input.
constexpr int kLadoMaximo = 16000;
const char* kFamilia = "DejaVu Sans";
// How much narrower the printer's font 0 is than the sans at the same size.
constexpr double kCondensacao = 0.8;

// Commands drawn or honoured; every other one is listed as not drawn.
bool Suportado(const ComandoZpl& c) {
  if (c.prefixo != '^') return false;
  static const char* kNomes[] = {"XA", "XZ", "FO", "FT", "A",  "FD", "FS", "FB", "FR", "GB",
                                 "BC", "BE", "B3", "BQ", "BY", "LH", "PW", "LL", "CI", "FX"};
  for (const char* n : kNomes)
    if (c.nome == n) return true;
  return false;
}

int Inteiro(const std::vector<std::string>& campos, size_t i, int padrao) {
  if (i >= campos.size() || campos[i].empty()) return padrao;
  try {
    return static_cast<int>(std::lround(std::stod(campos[i])));
  } catch (const std::exception&) {
    return padrao;
  }
}

double Real(const std::vector<std::string>& campos, size_t i, double padrao) {
  if (i >= campos.size() || campos[i].empty()) return padrao;
  try {
    return std::stod(campos[i]);
  } catch (const std::exception&) {
    return padrao;
  }
}

char Letra(const std::vector<std::string>& campos, size_t i, char padrao) {
  if (i >= campos.size() || campos[i].empty()) return padrao;
  const char c = campos[i][0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Rotation of a field by its orientation letter: N normal, R 90, I 180, B 270 degrees.
int Graus(char orientacao) {
  switch (orientacao) {
    case 'R': return 90;
    case 'I': return 180;
    case 'B': return 270;
    default: return 0;
  }
}

// Places a field drawn in its own frame (top left at 0,0, w by h): ^FO puts the rotated box's
// top left at the origin; ^FT puts the frame's point `ancora` (text baseline, barcode foot)
// at the origin and turns around it.
QTransform Posiciona(bool tipografico, double x, double y, int graus, double w, double h, QPointF ancora) {
  QTransform t;
  if (tipografico) {
    t.translate(x, y);
    t.rotate(graus);
    t.translate(-ancora.x(), -ancora.y());
    return t;
  }
  switch (graus) {
    case 90: t.translate(x + h, y); break;
    case 180: t.translate(x + w, y + h); break;
    case 270: t.translate(x, y + w); break;
    default: t.translate(x, y); break;
  }
  t.rotate(graus);
  return t;
}

// A drawn element: its painting in label dots and its box, for the picture's size.
struct Elemento {
  QRectF caixa;
  char tipo;
  std::function<void(QPainter&)> pinta;
};

struct Formato {
  int largura = 0, altura = 0;  // ^PW, ^LL (0: as large as what is drawn)
  std::vector<Elemento> elementos;
};

// The field being built between its origin and ^FS.
struct Campo {
  bool temOrigem = false, tipografico = false;
  double x = 0, y = 0;
  std::optional<ComandoZpl> fonte;      // ^A of this field
  std::optional<ComandoZpl> desenho;    // ^GB or a barcode
  bool temBloco = false;
  int blocoLargura = 0, blocoLinhas = 1, blocoEspaco = 0;
  char blocoAlinha = 'L';
  bool reverso = false;
  std::string dados;
  bool temDados = false;
};

class Interprete {
 public:
  explicit Interprete(int dpi) : dpi_(dpi) {}

  void Executa(const ComandoZpl& c) {
    if (!Suportado(c)) {
      Lista(c.Rotulo());
      return;
    }
    const std::vector<std::string> f = c.Campos();
    const std::string& n = c.nome;
    if (n == "XA") {
      // The format's own settings (^LH, ^BY, ^CI) stay in effect for the next ones, as on the printer.
      formatos_.emplace_back();
      aberto_ = true;
      campo_ = Campo{};
    } else if (n == "XZ") {
      Fecha();
      aberto_ = false;
      return;
    }
    Abre();
    if (n == "FO" || n == "FT") {
      campo_.temOrigem = true;
      campo_.tipografico = n == "FT";
      campo_.x = Inteiro(f, 0, 0) + lhX_;
      campo_.y = Inteiro(f, 1, 0) + lhY_;
    } else if (n == "A") {
      campo_.fonte = c;
    } else if (n == "FD") {
      campo_.dados += c.parametros;
      campo_.temDados = true;
    } else if (n == "FS") {
      Fecha();
    } else if (n == "FB") {
      campo_.temBloco = true;
      campo_.blocoLargura = std::max(0, Inteiro(f, 0, 0));
      campo_.blocoLinhas = std::clamp(Inteiro(f, 1, 1), 1, 9999);
      campo_.blocoEspaco = Inteiro(f, 2, 0);
      campo_.blocoAlinha = Letra(f, 3, 'L');
    } else if (n == "FR") {
      campo_.reverso = true;
    } else if (n == "GB" || n == "BC" || n == "BE" || n == "B3" || n == "BQ") {
      campo_.desenho = c;
    } else if (n == "BY") {
      modulo_ = std::clamp(Inteiro(f, 0, modulo_), 1, 10);
      razao_ = std::clamp(Real(f, 1, razao_), 2.0, 3.0);
      alturaBarras_ = std::max(1, Inteiro(f, 2, alturaBarras_));
    } else if (n == "LH") {
      lhX_ = Inteiro(f, 0, 0);
      lhY_ = Inteiro(f, 1, 0);
    } else if (n == "PW") {
      Atual().largura = Inteiro(f, 0, 0);
    } else if (n == "LL") {
      Atual().altura = Inteiro(f, 0, 0);
    } else if (n == "CI") {
      const int tabela = Inteiro(f, 0, 0);
      utf8_ = tabela == 28;
      if (tabela != 28 && tabela != 0) Lista("^CI" + std::to_string(tabela));
    }
  }

  // The station's label stock in dots, for a format without ^PW or ^LL.
  void Estoque(int largura, int altura) {
    estoqueLargura_ = largura;
    estoqueAltura_ = altura;
  }

  void Termina() { Fecha(); }

  PreviaEtiqueta Resultado() {
    PreviaEtiqueta r;
    r.dpi = dpi_;
    r.naoDesenhados = naoDesenhados_;
    r.codigos = codigos_;
    const int margem = dpi_ / 20;
    std::vector<QSize> tamanhos;
    int largura = 1, altura = 0;
    // A format that draws nothing and has no size of its own (a stray command after ^XZ) is none.
    std::erase_if(formatos_, [](const Formato& fm) { return fm.elementos.empty() && fm.largura <= 0 && fm.altura <= 0; });
    for (const Formato& fm : formatos_) {
      QRectF tudo;
      for (const Elemento& e : fm.elementos) tudo = tudo.united(e.caixa);
      // The program's own size, else the station's label stock, else what is drawn.
      const int w = fm.largura > 0   ? fm.largura
                    : estoqueLargura_ > 0 ? estoqueLargura_
                                          : static_cast<int>(std::ceil(tudo.right())) + margem;
      const int h = fm.altura > 0   ? fm.altura
                    : estoqueAltura_ > 0 ? estoqueAltura_
                                         : static_cast<int>(std::ceil(tudo.bottom())) + margem;
      if (w > kLadoMaximo || h > kLadoMaximo || altura + h > kLadoMaximo)
        throw MorvaError("Etiqueta grande demais para a prévia: " + std::to_string(w) + " x " +
                         std::to_string(altura + h) + " pontos (no máximo " + std::to_string(kLadoMaximo) + ")");
      tamanhos.emplace_back(std::max(w, 1), std::max(h, 1));
      largura = std::max(largura, std::max(w, 1));
      altura += std::max(h, 1);
    }
    altura = std::max(altura, 1);
    QImage imagem(largura, altura, QImage::Format_RGB32);
    imagem.fill(Qt::white);
    {
      QPainter p(&imagem);
      int topo = 0;
      for (size_t i = 0; i < formatos_.size(); ++i) {
        p.save();
        p.setClipRect(0, topo, tamanhos[i].width(), tamanhos[i].height());
        p.translate(0, topo);
        for (const Elemento& e : formatos_[i].elementos) {
          r.campos.push_back({e.tipo, e.caixa.x(), e.caixa.y() + topo, e.caixa.width(), e.caixa.height()});
          p.save();
          e.pinta(p);
          p.restore();
        }
        p.restore();
        topo += tamanhos[i].height();
        // Formats after the first are set off by a grey rule, which no printer draws.
        if (i + 1 < formatos_.size()) {
          p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
          p.drawLine(0, topo, largura, topo);
        }
      }
    }
    r.largura = largura;
    r.altura = altura;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture says its resolution, so that a viewer shows the label at its printed size.
    QImage cinza = imagem.convertToFormat(QImage::Format_Grayscale8);
    const int pontosPorMetro = static_cast<int>(std::lround(dpi_ / 0.0254));
    cinza.setDotsPerMeterX(pontosPorMetro);
    cinza.setDotsPerMeterY(pontosPorMetro);
    cinza.save(&buffer, "PNG");
    r.png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return r;
  }

 private:
  void Lista(const std::string& rotulo) {
    if (std::find(naoDesenhados_.begin(), naoDesenhados_.end(), rotulo) == naoDesenhados_.end())
      naoDesenhados_.push_back(rotulo);
  }

  // Commands outside ^XA...^XZ still draw, on a format of their own.
  void Abre() {
    if (aberto_) return;
    formatos_.emplace_back();
    aberto_ = true;
  }
  Formato& Atual() {
    Abre();
    return formatos_.back();
  }

  QString Texto(const std::string& bytes) const {
    return utf8_ ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                 : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

  // Ends the field: draws what it holds, then forgets it.
  void Fecha() {
    Campo c = std::move(campo_);
    campo_ = Campo{};
    if (!c.temDados && !c.desenho) return;
    if (c.desenho && c.desenho->nome == "GB") {
      Caixa(c);
    } else if (c.desenho) {
      if (c.temDados) Codigo(c);
    } else {
      TextoCampo(c);
    }
  }

  void Adiciona(const Campo& c, const QTransform& t, const QRectF& local, char tipo,
                std::function<void(QPainter&)> pinta) {
    const bool reverso = c.reverso;
    Atual().elementos.push_back({t.mapRect(local), tipo, [t, reverso, pinta](QPainter& p) {
                                   p.setTransform(t, true);
                                   p.setRenderHint(QPainter::Antialiasing, false);
                                   // A reversed field turns what lies under it: white on black.
                                   if (reverso) p.setCompositionMode(QPainter::CompositionMode_Difference);
                                   const QColor cor = reverso ? Qt::white : Qt::black;
                                   p.setBrush(cor);
                                   p.setPen(Qt::NoPen);
                                   pinta(p);
                                 }});
  }

  void Caixa(const Campo& c) {
    const std::vector<std::string> f = c.desenho->Campos();
    const int t = std::clamp(Inteiro(f, 2, 1), 1, kLadoMaximo);
    const int w = std::clamp(std::max(Inteiro(f, 0, t), t), 1, kLadoMaximo);
    const int h = std::clamp(std::max(Inteiro(f, 1, t), t), 1, kLadoMaximo);
    const bool branco = Letra(f, 3, 'B') == 'W';
    const int arredonda = std::clamp(Inteiro(f, 4, 0), 0, 8);
    const double raio = arredonda * std::min(w, h) / 16.0;
    QPainterPath forma;
    forma.setFillRule(Qt::OddEvenFill);
    forma.addRoundedRect(QRectF(0, 0, w, h), raio, raio);
    if (2 * t < w && 2 * t < h)
      forma.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), std::max(0.0, raio - t), std::max(0.0, raio - t));
    const QTransform pos = Posiciona(c.tipografico, c.x, c.y, 0, w, h, QPointF(0, h));
    Adiciona(c, pos, QRectF(0, 0, w, h), 'G', [forma, branco, reverso = c.reverso](QPainter& p) {
      if (branco && !reverso) p.setBrush(Qt::white);
      p.drawPath(forma);
    });
  }

  // The field's font: height and width in dots and orientation, from its ^A or the defaults
  // (a 9-dot font as the printer's own default).
  struct Fonte {
    double altura = 9, largura = 0;
    char orientacao = 'N';
    bool negrito = false, condensada = false;
  };
  Fonte FonteDoCampo(const Campo& c) const {
    Fonte r;
    if (!c.fonte) return r;
    const std::string& p = c.fonte->parametros;
    const char letra = p.empty() ? 'A' : p[0];
    const std::vector<std::string> f = ComandoZpl{'^', "A", p.size() > 1 ? p.substr(1) : ""}.Campos();
    r.orientacao = Letra(f, 0, 'N');
    r.altura = std::clamp(Inteiro(f, 1, 0), 0, kLadoMaximo);
    r.largura = std::clamp(Inteiro(f, 2, 0), 0, kLadoMaximo);
    if (r.altura <= 0) r.altura = r.largura > 0 ? r.largura : (letra == '0' ? 15 : 9);
    r.negrito = r.condensada = letra == '0';
    return r;
  }

  QFont FonteQt(const Fonte& f) const {
    QFont q(kFamilia);
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(f.altura))));
    q.setBold(f.negrito);
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferFullHinting);
    return q;
  }

  void TextoCampo(const Campo& c) {
    const Fonte fonte = FonteDoCampo(c);
    const QFont q = FonteQt(fonte);
    const QFontMetricsF m(q);
    // The sans is stretched to the field's character width, as the printer scales its font;
    // font 0 is a condensed face on the printer, so the sans is narrowed for it.
    const double escala = (fonte.largura > 0 ? fonte.largura / fonte.altura : 1.0) * (fonte.condensada ? kCondensacao : 1.0);
    QString texto = Texto(c.dados);
    std::vector<QString> linhas;
    double largura = 0;
    if (c.temBloco) {
      const double maximo = c.blocoLargura > 0 ? c.blocoLargura / escala : 1e9;
      for (const QString& paragrafo : texto.split(QStringLiteral("\\&"))) {
        QString linha;
        for (const QString& palavra : paragrafo.split(QLatin1Char(' '))) {
          const QString tentativa = linha.isEmpty() ? palavra : linha + QLatin1Char(' ') + palavra;
          if (!linha.isEmpty() && m.horizontalAdvance(tentativa) > maximo) {
            linhas.push_back(linha);
            linha = palavra;
          } else {
            linha = tentativa;
          }
        }
        linhas.push_back(linha);
      }
      largura = c.blocoLargura > 0 ? c.blocoLargura / escala : 0;
      for (const QString& l : linhas) largura = std::max(largura, m.horizontalAdvance(l));
    } else {
      linhas.push_back(texto);
      largura = m.horizontalAdvance(texto);
    }
    // Lines past the block's count print over its last line, as the printer prints them.
    const size_t ultima = c.temBloco ? std::min(linhas.size(), static_cast<size_t>(c.blocoLinhas)) - 1 : linhas.size() - 1;
    const double passo = fonte.altura + c.blocoEspaco;
    const double altura = passo * static_cast<double>(ultima) + m.height();
    const char alinha = c.blocoAlinha;
    QTransform pos = Posiciona(c.tipografico, c.x, c.y, Graus(fonte.orientacao), largura * escala, altura,
                               QPointF(0, passo * static_cast<double>(ultima) + m.ascent()));
    pos = QTransform::fromScale(escala, 1) * pos;
    Adiciona(c, pos, QRectF(0, 0, largura, altura), 'T', [q, linhas, largura, passo, alinha, ultima](QPainter& p) {
      p.setFont(q);
      p.setPen(p.brush().color());
      const QFontMetricsF mm(q);
      for (size_t i = 0; i < linhas.size(); ++i) {
        const double w = mm.horizontalAdvance(linhas[i]);
        const double x = alinha == 'C' ? (largura - w) / 2 : alinha == 'R' ? largura - w : 0;
        p.drawText(QPointF(x, static_cast<double>(std::min(i, ultima)) * passo + mm.ascent()), linhas[i]);
      }
    });
  }

  void Codigo(const Campo& c) {
    const ComandoZpl& b = *c.desenho;
    const std::vector<std::string> f = b.Campos();
    const char orientacao = Letra(f, 0, 'N');
    std::string dados = utf8_ ? c.dados : Texto(c.dados).toUtf8().toStdString();
    barcode::OpcoesSimbolo opcoes;
    Simbologia tipo = Simbologia::Code128;
    int altura = alturaBarras_;
    bool legenda = true, acima = false;
    std::string nomeTipo;
    if (b.nome == "BC") {
      altura = Inteiro(f, 1, alturaBarras_);
      legenda = Letra(f, 2, 'Y') == 'Y';
      acima = Letra(f, 3, 'N') == 'Y';
      nomeTipo = "Code 128";
    } else if (b.nome == "BE") {
      tipo = Simbologia::Ean13;
      altura = Inteiro(f, 1, alturaBarras_);
      legenda = Letra(f, 2, 'Y') == 'Y';
      acima = Letra(f, 3, 'N') == 'Y';
      // The printer computes the check digit: a 13th digit is replaced by it.
      dados = dados.substr(0, 12);
      nomeTipo = "EAN-13";
    } else if (b.nome == "B3") {
      tipo = Simbologia::Code39;
      opcoes.digitoCode39 = Letra(f, 1, 'N') == 'Y';
      altura = Inteiro(f, 2, alturaBarras_);
      legenda = Letra(f, 3, 'Y') == 'Y';
      acima = Letra(f, 4, 'N') == 'Y';
      nomeTipo = "Code 39";
    } else {
      tipo = Simbologia::Qr;
      nomeTipo = "QR";
      legenda = false;
      // "QA,dados": error correction level, input mode, comma, then the data.
      if (dados.size() >= 3 && dados[2] == ',') {
        opcoes.correcaoQr = dados[0];
        const char modo = dados[1];
        dados = dados.substr(3);
        if (modo == 'M' && !dados.empty()) dados = dados.substr(dados[0] == 'B' ? std::min<size_t>(5, dados.size()) : 1);
      }
    }
    altura = std::clamp(altura, 1, kLadoMaximo);
    barcode::SimboloZint s;
    try {
      if (b.nome == "BC") {
        // Packed as the printer packs it (its subsets decide the width), not as short as can be.
        const Code128Zpl z = CodificaCode128Zpl(dados, Letra(f, 5, 'N'));
        s = barcode::SimboloCode128(z.valores);
        s.legivel = z.legivel;
        dados = z.lido;
      } else {
        s = barcode::CodificaSimbolo(tipo, dados, opcoes);
      }
      codigos_.push_back({nomeTipo, dados});
    } catch (const MorvaError&) {
      codigos_.push_back({nomeTipo, dados});
      Lista(b.Rotulo() + " (dados que não formam um " + nomeTipo + ": " + dados + ")");
      Invalido(c, altura);
      return;
    }
    const double modulo = tipo == Simbologia::Qr
                              ? std::clamp(Inteiro(f, 2, dpi_ >= 600 ? 6 : dpi_ >= 300 ? 3 : 2), 1, 100)
                              : modulo_;
    const double larga = tipo == Simbologia::Code39 ? std::round(modulo * razao_) : 0;
    const double w = barcode::LarguraSimbolo(s, modulo, larga);
    const double hBarras = tipo == Simbologia::Qr ? s.linhas * modulo : altura;
    QFont q(kFamilia);
    q.setPixelSize(std::max(8, static_cast<int>(9 * modulo_ + 2)));
    q.setStyleStrategy(QFont::NoAntialias);
    const QFontMetricsF m(q);
    const double hTexto = legenda ? m.height() + modulo_ : 0;
    const double topoBarras = acima ? hTexto : 0;
    const QString legivel = QString::fromUtf8(s.legivel.c_str());
    const QTransform pos = Posiciona(c.tipografico, c.x, c.y, Graus(orientacao), w, hBarras + hTexto,
                                     QPointF(0, topoBarras + hBarras));
    // The box holds the interpretation line too where it is wider than the bars.
    const double larguraTexto = legenda ? m.horizontalAdvance(legivel) : 0;
    const double sobra = std::max(0.0, (larguraTexto - w) / 2);
    Adiciona(c, pos, QRectF(-sobra, 0, w + 2 * sobra, hBarras + hTexto), 'B',
             [s, modulo, larga, hBarras, topoBarras, legenda, acima, q, legivel, w, vao = modulo_](QPainter& p) {
               barcode::DesenhaSimbolo(p, s, 0, topoBarras, modulo, hBarras, larga);
               if (!legenda) return;
               p.setFont(q);
               p.setPen(p.brush().color());
               const QFontMetricsF mm(q);
               const double y = acima ? mm.ascent() : topoBarras + hBarras + vao + mm.ascent();
               p.drawText(QPointF((w - mm.horizontalAdvance(legivel)) / 2, y), legivel);
             });
  }

  // A barcode that cannot be encoded: a crossed box where it would stand.
  void Invalido(const Campo& c, int altura) {
    const double w = std::max(altura, 20);
    const QTransform pos = Posiciona(c.tipografico, c.x, c.y, 0, w, altura, QPointF(0, altura));
    Adiciona(c, pos, QRectF(0, 0, w, altura), 'B', [w, altura](QPainter& p) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Qt::black, 2));
      p.drawRect(QRectF(1, 1, w - 2, altura - 2));
      p.drawLine(QPointF(1, 1), QPointF(w - 1, altura - 1));
      p.drawLine(QPointF(1, altura - 1), QPointF(w - 1, 1));
    });
  }

  int dpi_;
  int estoqueLargura_ = 0, estoqueAltura_ = 0;
  std::vector<Formato> formatos_;
  Campo campo_;
  bool aberto_ = false, utf8_ = false;
  int lhX_ = 0, lhY_ = 0;
  int modulo_ = 2;
  double razao_ = 3.0;
  int alturaBarras_ = 10;
  std::vector<std::string> naoDesenhados_;
  std::vector<CodigoDesenhado> codigos_;
};

}  // namespace

TamanhoEtiqueta TamanhoEtiquetaEstacao() {
  const char* texto = std::getenv("MORVA_ETIQUETA_MM");
  TamanhoEtiqueta t;
  if (!texto || !*texto) return t;
  const std::string s = texto;
  const size_t x = s.find_first_of("xX");
  try {
    size_t usadoL = 0, usadoA = 0;
    if (x == std::string::npos) throw std::invalid_argument(s);
    t.larguraMm = std::stod(s.substr(0, x), &usadoL);
    t.alturaMm = std::stod(s.substr(x + 1), &usadoA);
    if (usadoL != x || usadoA != s.size() - x - 1) throw std::invalid_argument(s);
  } catch (const std::exception&) {
    throw MorvaError("MORVA_ETIQUETA_MM=\"" + s + "\" não é um tamanho de etiqueta: use LARGURAxALTURA em milímetros (100x50)");
  }
  if (!(t.larguraMm > 0 && t.larguraMm <= 1000 && t.alturaMm > 0 && t.alturaMm <= 1000))
    throw MorvaError("MORVA_ETIQUETA_MM=\"" + s + "\": largura e altura de 1 a 1000 mm");
  return t;
}

PreviaEtiqueta DesenhaZpl(const std::string& programa, int dpi, const TamanhoEtiqueta& estoque) {
  if (dpi != 203 && dpi != 300 && dpi != 600)
    throw MorvaError("Resolução de impressora sem prévia: " + std::to_string(dpi) + " dpi (203, 300 ou 600)");
  barcode::GaranteContextoGrafico();
  Interprete interprete(dpi);
  interprete.Estoque(static_cast<int>(std::lround(estoque.larguraMm * dpi / 25.4)),
                     static_cast<int>(std::lround(estoque.alturaMm * dpi / 25.4)));
  for (const ComandoZpl& c : LeProgramaZpl(programa)) interprete.Executa(c);
  interprete.Termina();
  return interprete.Resultado();
}

}  // namespace morva::zplpreview
