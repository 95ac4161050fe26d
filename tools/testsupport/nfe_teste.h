#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// NF-e files for tests: a taxpayer, a party and items become an nfeProc file of layout 4.00,
// 3.10 or 2.00, with a valid access key and valid CNPJ, CPF and IE check digits.

namespace tavir::test {

//! A CNPJ of the 12-digit base with its check digits.
QString cnpjTeste(const QString &pBase12);
//! A CPF of the 9-digit base with its check digits.
QString cpfTeste(const QString &pBase9);
//! A 9-digit state registration of the 7-digit base with its check digits.
QString ieTeste(const QString &pBase7);

struct ParteNFeTeste
{
    QString cnpj;          //!< empty: no CNPJ element
    QString cpf;           //!< empty: no CPF element
    QString ie;            //!< empty: no IE element ("ISENTO" is written as it is)
    QString nome = QStringLiteral("EMPRESA DE TESTE LTDA");
    QString logradouro = QStringLiteral("AV. EDUARDO RIBEIRO");
    QString numero = QStringLiteral("100");
    QString bairro = QStringLiteral("CENTRO");
    QString cMun = QStringLiteral("1302603");
    QString uf = QStringLiteral("AM");
    QString cep = QStringLiteral("69010001");
    QString cPais = QStringLiteral("1058");
    QString fone = QStringLiteral("9232345678");
};

struct ItemNFeTeste
{
    enum class Icms { ICMS00, ICMSSN102 };
    enum class Ipi { Nenhum, Trib, NT };

    QString codigo = QStringLiteral("PROD001");
    QString descricao = QStringLiteral("PRODUTO DE TESTE");
    QString ncm = QStringLiteral("84713012");
    QString cfop = QStringLiteral("5102");
    QString unidade = QStringLiteral("UN");
    QString qtd = QStringLiteral("2.0000");
    QString vUnit = QStringLiteral("50.0000000000");
    QString vProd = QStringLiteral("100.00");
    QString vDesc; //!< empty: no vDesc element
    Icms icms = Icms::ICMS00;
    int orig = 0;
    QString cst = QStringLiteral("00");
    QString vBC = QStringLiteral("100.00");
    QString pICMS = QStringLiteral("18.00");
    QString vICMS = QStringLiteral("18.00");
    Ipi ipi = Ipi::Nenhum;
    QString ipiCst = QStringLiteral("50");
    QString vBCIPI = QStringLiteral("100.00");
    QString pIPI = QStringLiteral("10.00");
    QString vIPI = QStringLiteral("10.00");
    int declaracoes = 0;    //!< DI groups
    int adicoesPorDI = 1;   //!< adi groups in each DI (0 leaves a DI without adi)
};

struct NFeTeste
{
    QString versao = QStringLiteral("4.00");
    QString cUF = QStringLiteral("13");
    QString natOp = QStringLiteral("VENDA DE MERCADORIA");
    QString indPag = QStringLiteral("0"); //!< ide/indPag up to 3.10; pag/detPag/indPag in 4.00
    QString mod = QStringLiteral("55");
    int serie = 1;
    int nNF = 1234;
    QString cNF = QStringLiteral("12345678");
    int tpNF = 1;
    QString emissao = QStringLiteral("2015-03-01T10:00:00-04:00"); //!< dhEmi, or its date as dEmi in 2.00
    QString saiEnt;                                                  //!< empty: no dhSaiEnt / dSaiEnt
    int tpEmis = 1;
    ParteNFeTeste emitente;
    ParteNFeTeste destinatario;
    std::vector<ItemNFeTeste> itens{ItemNFeTeste()};
    QString prefixo;           //!< a namespace prefix for every element ("nfe"), empty for the default namespace
    QString vNF;               //!< the note's total; empty: the items' values
    bool semGrupo(const QString &pGrupo) const { return omitir == pGrupo; }
    QString omitir;            //!< a group left out: ide, emitente, dest, det, prod, imposto, ICMS, total, transp
};

//! The 44 digits of the note's access key (cUF, AAMM, emitter's CNPJ, model, series, number,
//! emission type, code and check digit).
QString chaveAcessoTeste(const NFeTeste &pNota);
//! The nfeProc file of the note.
QByteArray escreveNFeTeste(const NFeTeste &pNota);

} // namespace tavir::test
