#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

// The inventory book (model 7) as data: the section by date, the section by owner and holder,
// one analytic section per item type with the totals block after the last one, the thousand
// mode over all of them and the plan of its sheets (terms included). Amounts are in cents.

namespace tavir {

class TDM;
class TDMCombos;

//! Row kinds of the inventory book's sections.
namespace tipo_inventario {
constexpr int Item = 1;
constexpr int Total = 8;
constexpr int Complementar = 9;
constexpr int SubtotalNCM = 101;
constexpr int SubtotalPosse = 102;
constexpr int SubtotalItem = 103;
constexpr int TotalGeral = 104;
constexpr int ComplementarTotais = 105;
constexpr int Encerramento = 106;
} // namespace tipo_inventario

//! A line of the section by date.
struct TLinhaInventarioData
{
    int Sequencial = 0;
    int Tipo = tipo_inventario::Item;
    QDate DataInventario;
    int IndDt = 0;
    QString Descricao, NumLancamento, CodInfObs;
    //! Stock, ICMS, IPI, PIS, COFINS to recover, recoverable taxes, stock without them.
    qint64 VlEstq = 0, VlIcmsRec = 0, VlIpiRec = 0, VlPisRec = 0, VlCofinsRec = 0, VlTribNc = 0, VlEstqNc = 0;
};

//! A line of the section by owner and holder.
struct TLinhaInventarioPosse
{
    int Sequencial = 0;
    int Tipo = tipo_inventario::Item;
    QDate DataInventario;
    int IndPosse = 0;
    QString Descricao, Nome, CnpjCpf, IE, UF, Municipio;
    qint64 SubPosse = 0;
    //! A group line prints above this line (its indicator differs from the line before).
    bool Grupo = false;
};

//! A row of an analytic section and of its totals block.
struct TLinhaInventario
{
    int Sequencial = 0;
    int Tipo = tipo_inventario::Item;
    int Grupo = 1;
    int CodTipoItem = 0;
    QString CodPosse, CodigoNCM, CodigoItem, DataInventario, Descricao, CnpjCpf, IE, UF, Unidade, Observacao;
    //! The quantity as stored (its own text).
    QString Quantidade;
    qint64 ValorUnitario = 0, ValorItem = 0, IcmsRec = 0, IpiRec = 0, PisRec = 0, CofinsRec = 0, TribRec = 0;
};

//! The grand totals of the printed item lines.
struct TTotaisInventario
{
    qint64 Item = 0, Icms = 0, Ipi = 0, Pis = 0, Cofins = 0, Trib = 0;
};

class TLivroInventario
{
public:
    static constexpr int kLinhasPorPagina = 29;
    //! Printed lines of a page of the section by owner and holder: its 29 rows and the group line
    //! that takes the place of a filler.
    static constexpr int kLinhasPaginaPosse = 30;
    static constexpr int kTipos = 8;
    //! Item-type codes in section order.
    static constexpr std::array<int, kTipos> kCodigosTipo{0, 1, 2, 3, 4, 5, 8, 9};
    static const QString kSemDados;          // "Não existem dados para impressão."
    static const QString kValoresDivididos;  // "Valores divididos por mil"
    static const QString kNomeAbertura, kNomeEncerramento, kModelo;

    //! The descriptions of a date indicator, a possession indicator and an item type (empty for others).
    static QString DescricaoIndDt(int pInd);
    static QString DescricaoPosse(int pInd);
    static QString DescricaoTipoItem(int pCodigo);
    //! Menu code of the book's window.
    static constexpr int kCodigoMenu = 115;

    //! Reads the open period of pDM; pCombos (may be null) gives the NCM and municipality names.
    void Gera(TDM &pDM, TDMCombos *pCombos);

    // --- The sections, after Gera ---------------------------------------------------------------
    std::vector<TLinhaInventarioData> SecaoData;
    std::vector<TLinhaInventarioPosse> SecaoPosse;
    //! One per item type in section order; empty where the type has no items.
    std::array<std::vector<TLinhaInventario>, kTipos> Secoes;
    //! The index of the last section with items, or -1.
    int UltimaSecao = -1;
    //! The grand totals: the sums of the item lines as printed (after the thousand mode).
    TTotaisInventario Totais;
    //! The date of the grand-total line (of the last section's first row).
    QString DataTotal;
    //! "TOTAL EM": the date of the last group line and the sum of the participant lines.
    QString DataTotalPosse;
    qint64 TotalPosse = 0;

    bool SemDados = true;
    bool FlagDividir = false;
    int QuantidadeConsultas = 0;

    // --- The page plan --------------------------------------------------------------------------
    int FolhasData() const;
    //! Pages of the section by owner and holder as printed: its rows and group lines, 30 a page.
    int FolhasPosse() const;
    //! Sheets of one analytic section (a left and right page a sheet).
    int FolhasSecao(int pIndice) const;
    //! Every sheet of the book: the two terms, the two sections and the analytic sections.
    int TotalFolhas() const;
    //! The sheet label "k/N".
    QString RotuloFolha(int pFolha) const { return QStringLiteral("%1/%2").arg(pFolha).arg(TotalFolhas()); }

    //! Amount cut to cents from a decimal text ("123.4567" gives 12345); switches the thousand mode
    //! on above 99,999,999.99.
    qint64 VerificaValor(const QString &pDecimal);

private:
    void geraData(class TConsultasLivro &c, int pMovimento);
    void geraPosse(class TConsultasLivro &c, int pMovimento, const QHash<int, QString> &pMunicipios);
    void geraSecoes(class TConsultasLivro &c, int pMovimento);
    void geraTotais(class TConsultasLivro &c, int pMovimento, const QHash<QString, QString> &pNcm);
    void divideMil();
    void somaTotais();
};

//! The NCM as its eight digits: a code read back from a numeric column gets its leading zeros.
QString codigoNcm(const QString &pNcm);
//! The NCM cell: "9999.99.99" mask over the eight digits, blank for an empty code or "0".
QString celulaNcm(const QString &pNcm);
//! A CNPJ (14 characters) or CPF cell, by its own length.
QString celulaCnpjCpf(const QString &pDocumento);
//! An amount cell, "###,###,##0.00".
QString celulaValor(qint64 pCentavos);

} // namespace tavir
