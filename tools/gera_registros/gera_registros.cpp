#include "tools/gera_registros/gera_registros.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "rules/inscricao_estadual.h"
#include "util/check_digits.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tavir {

namespace {

// --- Deterministic random numbers (splitmix64: the same sequence on every platform) ---------

class Aleatorio
{
public:
    explicit Aleatorio(quint64 pSemente) : m_estado(pSemente) {}
    Aleatorio(quint64 pSemente, quint64 pFluxo, quint64 pIndice)
        : m_estado(mistura(pSemente ^ mistura(pFluxo * 0x9E3779B97F4A7C15ull + pIndice)))
    {
    }

    quint64 proximo()
    {
        quint64 z = (m_estado += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    //! An integer from pMin to pMax, both included.
    qint64 faixa(qint64 pMin, qint64 pMax) { return pMin + static_cast<qint64>(proximo() % static_cast<quint64>(pMax - pMin + 1)); }
    //! True with the chance of pPorCento in 100.
    bool chance(int pPorCento) { return faixa(0, 99) < pPorCento; }
    //! One of the first pQtd indices.
    int indice(int pQtd) { return static_cast<int>(faixa(0, pQtd - 1)); }

    static quint64 mistura(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    quint64 m_estado;
};

// Streams of the seed, one per kind of content, so that each part is reproducible on its own.
enum Fluxo : quint64 { fxContribuinte = 1, fxParticipante, fxItem, fxDocumento, fxInventario, fxIE, fxTabela, fxTotais };

// --- Reference data of the test layout (tabelas.xml) ------------------------------------------

struct Municipio
{
    const char *codigo;
    const char16_t *nome;
    const char *uf;
    const char *codigoUF; // IBGE code of the state, the first digits of an access key
    const char *cep;
};

// The municipalities of DV_MUNICIPIOS whose state registrations the generator can build
// (Recife is left out: the state rules have no entry for PE).
constexpr Municipio kMunicipios[] = {
    {"5300108", u"Brasília", "DF", "53", "70040010"},      {"5201108", u"Anápolis", "GO", "52", "75024020"},
    {"5208707", u"Goiânia", "GO", "52", "74003010"},       {"3550308", u"São Paulo", "SP", "35", "01310100"},
    {"3509502", u"Campinas", "SP", "35", "13010111"},      {"3304557", u"Rio de Janeiro", "RJ", "33", "20040002"},
    {"3106200", u"Belo Horizonte", "MG", "31", "30130010"}, {"4106902", u"Curitiba", "PR", "41", "80010000"},
    {"4205407", u"Florianópolis", "SC", "42", "88010400"},  {"4314902", u"Porto Alegre", "RS", "43", "90010150"},
    {"2927408", u"Salvador", "BA", "29", "40020000"},      {"2304400", u"Fortaleza", "CE", "23", "60025100"},
    {"1302603", u"Manaus", "AM", "13", "69005010"},        {"1501402", u"Belém", "PA", "15", "66010000"},
    {"5002704", u"Campo Grande", "MS", "50", "79002010"},  {"5103403", u"Cuiabá", "MT", "51", "78005100"},
    {"3205309", u"Vitória", "ES", "32", "29010120"},
};
constexpr int kQtdMunicipios = static_cast<int>(std::size(kMunicipios));

struct Cfop
{
    const char *codigo;
    const char *cop; // the COP column of DV_CFOP
    bool interestadual;
};

constexpr Cfop kCfopEntrada[] = {{"1101", "EA10", false}, {"1102", "EA10", false}, {"1403", "EA10", false},
                                 {"1556", "EA70", false}, {"1949", "EA99", false}, {"2102", "EA10", true}};
constexpr Cfop kCfopSaida[] = {{"5101", "SP10", false}, {"5102", "SP10", false}, {"5405", "SP10", false},
                               {"5910", "SP30", false}, {"5949", "SP99", false}, {"6102", "SP10", true},
                               {"6108", "SP10", true}};

// Codes of DV_CST: taxed ones carry base and rate, the others none.
constexpr const char *kCstTributado[] = {"000", "020", "100", "200"};
constexpr const char *kCstSemDebito[] = {"040", "041", "060", "090"};

struct ModeloItem
{
    const char16_t *descricao;
    const char *ncm;
    const char *unidade;
};

constexpr ModeloItem kItens[] = {
    {u"Cadeira de escritório giratória", "94013000", "UN"},
    {u"Papel sulfite A4 75 g/m² - resma", "48025610", "PC"},
    {u"Camiseta de algodão", "61091000", "UN"},
    {u"Refrigerante de guaraná 2 L", "22021000", "UN"},
    {u"Notebook 15,6 polegadas", "84713012", "UN"},
    {u"Café torrado e moído", "09012100", "KG"},
    {u"Parafuso sextavado de aço", "73181500", "CX"},
    {u"Óleo de soja refinado", "15079011", "LT"},
    {u"Açúcar cristal", "17019900", "KG"},
    {u"Cabo elétrico flexível 2,5 mm²", "85444900", "M"},
    {u"Medicamento genérico - caixa", "30049099", "CX"},
    {u"Telefone celular", "85171231", "UN"},
};
constexpr int kQtdModelosItem = static_cast<int>(std::size(kItens));

constexpr const char16_t *kRazoesSociais[] = {
    u"Comércio de Máquinas São João Ltda", u"Distribuidora Irmãos Araújo S.A.", u"Indústria Paulista de Plásticos Ltda",
    u"Atacadão Ceará Alimentos Ltda",      u"Transportes Guaíba Ltda",          u"Agropecuária Cerrado Verde S.A.",
    u"Eletrônica Conceição ME",            u"Têxtil Blumenau Confecções Ltda",   u"Farmácia Popular do Gama Ltda",
};
constexpr const char16_t *kPessoas[] = {u"José da Silva Gonçalves", u"Maria Aparecida Simões", u"João Batista Conceição",
                                        u"Ana Lúcia Magalhães",     u"Sebastião Ribeiro",      u"Luíza Helena Andrade"};
constexpr const char16_t *kLogradouros[] = {u"Avenida das Nações", u"Rua São Bento", u"Rua Marechal Deodoro",
                                            u"Avenida Getúlio Vargas", u"Quadra 104 Norte", u"Rua Coronel Gonçalves"};
constexpr const char16_t *kDescricoes[] = {u"Prestação de serviços de manutenção predial",
                                           u"Venda de mercadorias no mês",
                                           u"Ajuste conforme Convênio ICMS 52/91",
                                           u"Pagamento de ISS retido na fonte",
                                           u"Crédito presumido de ICMS",
                                           u"Transferência de saldo credor"};
constexpr const char16_t *kBairros[] = {u"Centro", u"Asa Norte", u"Jardim América", u"São Cristóvão", u"Boa Vista",
                                        u"Setor Comercial Sul"};

// The record types of the layout in file order.
enum Reg {
    r0000, r0001, r0005, r0150, r0175, r0200, r0990, rC001, rC020, rC030, rC035, rC300, rC990, rE001,
    rE020, rE025, rE990, rH001, rH020, rH030, rH990, r9001, r9900, r9990, r9999, kQtdRegs
};
constexpr const char *kIdReg[kQtdRegs] = {"0000", "0001", "0005", "0150", "0175", "0200", "0990", "C001", "C020",
                                          "C030", "C035", "C300", "C990", "E001", "E020", "E025", "E990", "H001",
                                          "H020", "H030", "H990", "9001", "9900", "9990", "9999"};

QByteArray ansi(const char16_t *pTexto)
{
    return text::toWin1252(QStringView(pTexto));
}

// --- The records of the layout's block tables, as the build lists them ----------------------

struct CampoTabela
{
    const char *nome;
    char tipo; // 'C' text, 'N' number, 'D' date
    int tamanho;
    int decimais;
    const char *valores; // "|a|b|" or empty
    bool chave;
};

struct RegistroTabela
{
    const char *id;
    const char *pai;
    char bloco;
    char ocorrencia;
    int nivel;
    int primeiro; // index of its first field in kCamposTabela
    int qtdCampos;
};

#include "registros_tabela.inc"

constexpr int kQtdRegistrosTabela = static_cast<int>(std::size(kRegistrosTabela));

bool comeca(const char *pTexto, const char *pPrefixo)
{
    return std::strncmp(pTexto, pPrefixo, std::strlen(pPrefixo)) == 0;
}

// --- State registrations, CNPJ and CPF ------------------------------------------------------

struct FormatoIE
{
    const char *uf;
    int tamanho;
    const char *prefixo;
};

constexpr FormatoIE kFormatosIE[] = {{"DF", 13, "07"}, {"GO", 9, "10"}, {"SP", 12, ""},   {"RJ", 8, ""},
                                     {"MG", 13, ""},   {"PR", 10, ""},  {"SC", 9, ""},    {"RS", 10, ""},
                                     {"BA", 9, ""},    {"CE", 9, "06"}, {"AM", 9, "04"},  {"PA", 9, "15"},
                                     {"MS", 9, "28"},  {"MT", 11, "00"}, {"ES", 9, "08"}};

QString digitosAleatorios(Aleatorio &pAleatorio, int pQtd)
{
    QString s;
    s.reserve(pQtd);
    for (int i = 0; i < pQtd; ++i)
        s += QLatin1Char(static_cast<char>('0' + pAleatorio.faixa(0, 9)));
    return s;
}

bool digitosIguais(const QString &pTexto)
{
    return !pTexto.isEmpty() && pTexto.count(pTexto[0]) == pTexto.size();
}

// --- Number text ------------------------------------------------------------------------------

void anexaInteiro(QByteArray &pLinha, qint64 pValor)
{
    char buf[24];
    int n = 0;
    const bool negativo = pValor < 0;
    quint64 v = negativo ? static_cast<quint64>(-pValor) : static_cast<quint64>(pValor);
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negativo)
        pLinha += '-';
    while (n)
        pLinha += buf[--n];
}

// A value held in units of 10^-pDecimais, written with a decimal comma and exactly pDecimais digits.
void anexaDecimal(QByteArray &pLinha, qint64 pValor, int pDecimais)
{
    qint64 escala = 1;
    for (int i = 0; i < pDecimais; ++i)
        escala *= 10;
    anexaInteiro(pLinha, pValor / escala);
    pLinha += ',';
    qint64 resto = pValor % escala;
    for (qint64 e = escala / 10; e > 0; e /= 10) {
        pLinha += static_cast<char>('0' + resto / e);
        resto %= e;
    }
}

void anexaData(QByteArray &pLinha, QDate pData)
{
    const int d = pData.day(), m = pData.month(), a = pData.year();
    pLinha += static_cast<char>('0' + d / 10);
    pLinha += static_cast<char>('0' + d % 10);
    pLinha += static_cast<char>('0' + m / 10);
    pLinha += static_cast<char>('0' + m % 10);
    pLinha += static_cast<char>('0' + a / 1000 % 10);
    pLinha += static_cast<char>('0' + a / 100 % 10);
    pLinha += static_cast<char>('0' + a / 10 % 10);
    pLinha += static_cast<char>('0' + a % 10);
}

void anexaZeros(QByteArray &pLinha, qint64 pValor, int pLargura)
{
    QByteArray n;
    anexaInteiro(n, pValor);
    if (n.size() < pLargura)
        pLinha.append(pLargura - n.size(), '0');
    pLinha += n;
}

// Rounds a product held in 10^-4 units of cents to cents, half up.
qint64 centavosDe(qint64 pValorVezes10000) { return (pValorVezes10000 + 5000) / 10000; }

// --- Documents ------------------------------------------------------------------------------

constexpr int kMaxItensDocumento = 6;

struct ItemDocumento
{
    const Cfop *cfop = nullptr;
    const char *cst = nullptr;
    qint64 unitario = 0; // cents
    qint64 quantidade = 0;
    qint64 desconto = 0; // cents
    qint64 valor = 0;    // cents: unitario x quantidade - desconto
    qint64 base = 0;     // cents
    qint64 aliquota = 0; // hundredths of a percent
    qint64 icms = 0;     // cents
};

struct GrupoCfop
{
    const Cfop *cfop = nullptr;
    qint64 aliquota = 0, valor = 0, base = 0, icms = 0;
};

struct Documento
{
    int indOper = 0;
    const char *codMod = "55";
    const char *codSit = "00";
    int diaDocumento = 1;
    int diasAntesEmissao = 0;
    int indPgto = 0;
    int qtdParcelas = 0;
    quint32 codigoNumerico = 0;
    qint64 frete = 0;
    int qtdItens = 0;
    std::array<ItemDocumento, kMaxItensDocumento> itens;
    int qtdGrupos = 0;
    std::array<GrupoCfop, kMaxItensDocumento> grupos;
    qint64 mercadorias = 0, descontos = 0, baseIcms = 0, icms = 0;

    qint64 valorDocumento() const { return mercadorias - descontos + frete; }
    qint64 linhasBlocoC() const { return 1 + (indPgto == 1 ? 1 + qtdParcelas : 0) + qtdItens; }
    qint64 linhasBlocoE() const { return 1 + qtdGrupos; }
};

// --- The generator --------------------------------------------------------------------------

class Gerador
{
public:
    Gerador(const TOpcoesGeracaoRegistros &pOpcoes, const std::function<void(QByteArrayView)> &pGrava)
        : m_opcoes(pOpcoes), m_grava(pGrava),
          m_publico(pOpcoes.Documento == TDocumentoRegistros::DeSTDA && pOpcoes.QtdLinhas <= 0 && !pOpcoes.TodosRegistros)
    {
        const int mes = std::clamp(pOpcoes.Mes, 1, 12);
        const int ano = std::clamp(pOpcoes.Ano, 1990, 9999);
        m_inicio = QDate(ano, mes, 1);
        m_fim = QDate(ano, mes, m_inicio.daysInMonth());
        m_linha.reserve(1024);
        m_qtdTabela.assign(std::size_t(kQtdRegistrosTabela), 0);
    }

    TResumoGeracaoRegistros gera()
    {
        planeja();
        blocoZero();
        if (!m_publico) {
            blocoTabela('A');
            blocoTabela('B');
            blocoC();
            blocoTabela('D');
            blocoE();
            blocoTabela('F');
        }
        if (m_opcoes.Documento == TDocumentoRegistros::DeSTDA)
            blocoG();
        if (!m_publico) {
            blocoH();
            blocoTabela('I');
            blocoTabela('J');
            blocoTabela('Z');
            if (m_opcoes.Documento != TDocumentoRegistros::ApuracaoICMS)
                bloco8();
        }
        blocoNove();
        TResumoGeracaoRegistros r;
        r.QtdLinhas = m_totalLinhas;
        r.QtdBytes = m_totalBytes;
        for (int i = 0; i < kQtdRegs; ++i)
            if (m_qtdPorReg[i] > 0)
                r.QtdPorRegistro.insert(QString::fromLatin1(kIdReg[i]), m_qtdPorReg[i]);
        for (int i = 0; i < kQtdRegistrosTabela; ++i)
            if (m_qtdTabela[std::size_t(i)] > 0)
                r.QtdPorRegistro.insert(QString::fromLatin1(kRegistrosTabela[i].id), m_qtdTabela[std::size_t(i)]);
        r.QtdDocumentos = m_qtdDocumentos;
        r.QtdParticipantes = m_qtdParticipantes;
        r.QtdItens = m_qtdItens;
        return r;
    }

    qint64 bytesQuebra() const { return m_opcoes.Quebra == TQuebraLinhaRegistros::CRLF ? 2 : 1; }

private:
    // -- The plan: how many lines of each kind, decided before the first line is written --

    void planeja()
    {
        if (m_publico) {
            // Blocks 0, G and 9 only: no registries, documents, apuração nor inventory.
            m_qtdParticipantes = m_qtdItens = m_qtdDocumentos = m_qtdInventarios = m_itensPorInventario = 0;
            m_previstoPorReg.fill(0);
            for (Reg r : {r0000, r0001, r0005, r0990, r9001, r9990, r9999})
                m_previstoPorReg[r] = 1;
            qint64 tipos = 1; // 9900 itself
            for (int i = 0; i < kQtdRegs; ++i)
                tipos += m_previstoPorReg[i] > 0 ? 1 : 0;
            m_previstoPorReg[r9900] = tipos;
            return;
        }
        const qint64 n = std::max<qint64>(m_opcoes.QtdLinhas, 1);
        m_qtdParticipantes = std::clamp<qint64>(n / 200, 1, 5000);
        m_qtdItens = std::clamp<qint64>(n / 100, 1, 20000);
        const qint64 linhasH = std::clamp<qint64>(n / 50, 2, 20000);
        // Inventories of up to 500 items, each item at most once per inventory.
        m_itensPorInventario = std::clamp<qint64>(std::min<qint64>(linhasH - 1, 500), 1, m_qtdItens);
        m_qtdInventarios = std::max<qint64>(1, linhasH / (m_itensPorInventario + 1));
        m_qtdInventarios = std::min<qint64>(m_qtdInventarios, 100);

        qint64 fixas = 26 + 33; // opening, closing and fixed lines, and one 9900 per record type
        if (!m_opcoes.TodosRegistros) {
            fixas += 2; // 0100 and its 9900
            // The DeSTDA's totals: G600, four G605, G620 and four G625 per state, and their 9900.
            if (m_opcoes.Documento == TDocumentoRegistros::DeSTDA) {
                QStringList ufs = m_opcoes.UFsSubstitutas;
                if (!ufs.contains(QString::fromLatin1(municipioContribuinte().uf)))
                    ufs << QString::fromLatin1(municipioContribuinte().uf);
                fixas += 6 + 4 * ufs.size() + 4;
            }
        }
        const qint64 bloco0 = 2 * m_qtdParticipantes + 2 * m_qtdItens;
        const qint64 blocoH = m_qtdInventarios * (m_itensPorInventario + 1);
        const qint64 restante = n - fixas - bloco0 - blocoH;

        qint64 usadas = 0, itens = 0, comFatura = 0, parcelas = 0;
        m_qtdDocumentos = 0;
        for (;;) {
            Documento d;
            montaDocumento(m_qtdDocumentos, d);
            const qint64 linhas = d.linhasBlocoC() + d.linhasBlocoE();
            if (m_qtdDocumentos > 0 && usadas + linhas > restante)
                break;
            usadas += linhas;
            itens += d.qtdItens;
            if (d.indPgto == 1) {
                ++comFatura;
                parcelas += d.qtdParcelas;
            }
            m_qtdGruposE += d.qtdGrupos;
            ++m_qtdDocumentos;
        }
        // Every participant and item must be used by some document (the layout checks it).
        m_qtdParticipantes = std::min(m_qtdParticipantes, m_qtdDocumentos);
        ordenaDocumentos();
        m_qtdItens = std::min(m_qtdItens, itens);
        m_itensPorInventario = std::min(m_itensPorInventario, m_qtdItens);

        m_previstoPorReg.fill(0);
        for (Reg r : {r0000, r0001, r0005, r0990, rC001, rC990, rE001, rE990, rH001, rH990, r9001, r9990, r9999})
            m_previstoPorReg[r] = 1;
        m_previstoPorReg[r0150] = m_qtdParticipantes;
        m_previstoPorReg[r0175] = m_qtdParticipantes;
        m_previstoPorReg[r0200] = m_qtdItens;
        m_previstoPorReg[rC020] = m_qtdDocumentos;
        m_previstoPorReg[rC030] = comFatura;
        m_previstoPorReg[rC035] = parcelas;
        m_previstoPorReg[rC300] = itens;
        m_previstoPorReg[rE020] = m_qtdDocumentos;
        m_previstoPorReg[rE025] = m_qtdGruposE;
        m_previstoPorReg[rH020] = m_qtdInventarios;
        m_previstoPorReg[rH030] = m_qtdInventarios * m_itensPorInventario;
        qint64 tipos = 0;
        for (int i = 0; i < kQtdRegs; ++i)
            if (m_previstoPorReg[i] > 0 || i == r9900)
                ++tipos;
        m_previstoPorReg[r9900] = tipos;
    }

    void montaDocumento(qint64 k, Documento &d) const
    {
        Aleatorio a(m_opcoes.Semente, fxDocumento, static_cast<quint64>(k));
        d.indOper = a.chance(40) ? 0 : 1;
        const int modelo = static_cast<int>(a.faixa(0, 9));
        d.codMod = modelo < 7 ? "55" : modelo < 9 ? "01" : "04";
        const int sit = static_cast<int>(a.faixa(0, 19));
        d.codSit = sit < 17 ? "00" : sit == 17 ? "01" : sit == 18 ? "06" : "08";
        d.diaDocumento = static_cast<int>(a.faixa(1, m_fim.day()));
        d.diasAntesEmissao = a.chance(70) ? 0 : static_cast<int>(a.faixa(1, 5));
        d.indPgto = a.chance(30) ? 1 : 0;
        d.qtdParcelas = d.indPgto == 1 ? static_cast<int>(a.faixa(1, 3)) : 0;
        d.codigoNumerico = static_cast<quint32>(a.faixa(10000000, 99999999));
        d.frete = a.chance(25) ? a.faixa(500, 25000) : 0;

        const Cfop *lista = d.indOper == 0 ? kCfopEntrada : kCfopSaida;
        const int qtdLista = d.indOper == 0 ? static_cast<int>(std::size(kCfopEntrada))
                                            : static_cast<int>(std::size(kCfopSaida));
        const Cfop *cfops[2] = {&lista[a.indice(qtdLista)], &lista[a.indice(qtdLista)]};
        d.qtdItens = static_cast<int>(a.faixa(1, kMaxItensDocumento));
        d.qtdGrupos = 0;
        d.mercadorias = d.descontos = d.baseIcms = d.icms = 0;
        for (int i = 0; i < d.qtdItens; ++i) {
            ItemDocumento &it = d.itens[static_cast<size_t>(i)];
            it.cfop = cfops[a.faixa(0, 1)];
            it.unitario = a.faixa(100, 99999);
            it.quantidade = a.faixa(1, 50);
            const qint64 bruto = it.unitario * it.quantidade;
            it.desconto = a.chance(20) ? bruto / 20 : 0;
            it.valor = bruto - it.desconto;
            if (a.chance(75)) {
                it.cst = kCstTributado[a.indice(static_cast<int>(std::size(kCstTributado)))];
                it.aliquota = it.cfop->interestadual ? (a.chance(50) ? 1200 : 700) : (a.chance(70) ? 1800 : 1200);
                it.base = it.valor;
                it.icms = centavosDe(it.base * it.aliquota);
            } else {
                it.cst = kCstSemDebito[a.indice(static_cast<int>(std::size(kCstSemDebito)))];
                it.aliquota = it.base = it.icms = 0;
            }
            d.mercadorias += bruto;
            d.descontos += it.desconto;
            d.baseIcms += it.base;
            d.icms += it.icms;
            // The partial values of the entry: one line per CFOP and rate.
            int g = 0;
            while (g < d.qtdGrupos
                   && (d.grupos[static_cast<size_t>(g)].cfop != it.cfop || d.grupos[static_cast<size_t>(g)].aliquota != it.aliquota))
                ++g;
            GrupoCfop &grupo = d.grupos[static_cast<size_t>(g)];
            if (g == d.qtdGrupos) {
                grupo = GrupoCfop{it.cfop, it.aliquota, 0, 0, 0};
                ++d.qtdGrupos;
            }
            grupo.valor += it.valor;
            grupo.base += it.base;
            grupo.icms += it.icms;
        }
        // The partial values in the order of their alternate key: CFOP, then rate.
        std::sort(d.grupos.begin(), d.grupos.begin() + d.qtdGrupos, [](const GrupoCfop &x, const GrupoCfop &y) {
            if (const int c = std::strcmp(x.cfop->codigo, y.cfop->codigo))
                return c < 0;
            return x.aliquota < y.aliquota;
        });
    }

    // The documents in the order of their alternate key (IND_OPER, IND_EMIT, COD_PART, COD_MOD,
    // COD_SIT, SER, NUM_DOC, DT_DOC), the order the program reads them back in; the number is
    // unique, so the date never decides.
    void ordenaDocumentos()
    {
        struct Chave
        {
            int indOper;
            qint64 participante;
            const char *codMod, *codSit;
            qint64 k;
        };
        std::vector<Chave> chaves;
        chaves.reserve(static_cast<size_t>(m_qtdDocumentos));
        for (qint64 k = 0; k < m_qtdDocumentos; ++k) {
            Documento d;
            montaDocumento(k, d);
            chaves.push_back({d.indOper, k % m_qtdParticipantes, d.codMod, d.codSit, k});
        }
        std::sort(chaves.begin(), chaves.end(), [](const Chave &a, const Chave &b) {
            if (a.indOper != b.indOper)
                return a.indOper < b.indOper;
            if (a.participante != b.participante)
                return a.participante < b.participante;
            if (const int c = std::strcmp(a.codMod, b.codMod))
                return c < 0;
            if (const int c = std::strcmp(a.codSit, b.codSit))
                return c < 0;
            return a.k < b.k;
        });
        m_ordemDocumentos.clear();
        m_ordemDocumentos.reserve(chaves.size());
        for (const Chave &c : chaves)
            m_ordemDocumentos.push_back(c.k);
    }

    // -- Lines --

    void inicia(Reg pReg)
    {
        m_regAtual = pReg;
        m_tabelaAtual = -1;
        m_linha.clear();
        m_linha += '|';
        m_linha += kIdReg[pReg];
        m_linha += '|';
    }
    void campo(QByteArrayView pValor)
    {
        m_linha += pValor;
        m_linha += '|';
    }
    void campo(const char *pValor) { campo(QByteArrayView(pValor)); }
    void campo(const QByteArray &pValor) { campo(QByteArrayView(pValor)); }
    void vazio() { m_linha += '|'; }
    void inteiro(qint64 pValor)
    {
        anexaInteiro(m_linha, pValor);
        m_linha += '|';
    }
    void zeros(qint64 pValor, int pLargura)
    {
        anexaZeros(m_linha, pValor, pLargura);
        m_linha += '|';
    }
    void valor(qint64 pCentavos, int pDecimais = 2)
    {
        qint64 v = pCentavos;
        for (int i = 2; i < pDecimais; ++i)
            v *= 10;
        anexaDecimal(m_linha, v, pDecimais);
        m_linha += '|';
    }
    void data(QDate pData)
    {
        anexaData(m_linha, pData);
        m_linha += '|';
    }
    void termina()
    {
        m_grava(QByteArrayView(m_linha));
        if (m_tabelaAtual >= 0)
            ++m_qtdTabela[std::size_t(m_tabelaAtual)];
        else
            ++m_qtdPorReg[m_regAtual];
        ++m_linhasBloco;
        ++m_totalLinhas;
        m_totalBytes += m_linha.size() + bytesQuebra();
    }
    qint64 fechaBloco()
    {
        const qint64 n = m_linhasBloco + 1; // the closing line itself
        m_linhasBloco = -1;                 // which termina() counts next
        return n;
    }

    // -- Parties --

    const Municipio &municipioContribuinte() const
    {
        Aleatorio a(m_opcoes.Semente, fxContribuinte, 0);
        return kMunicipios[a.indice(kQtdMunicipios)];
    }

    QString codigoParticipante(qint64 j) const { return QStringLiteral("PART%1").arg(j + 1, 6, 10, QLatin1Char('0')); }
    QString codigoItem(qint64 i) const { return QStringLiteral("ITEM%1").arg(i + 1, 6, 10, QLatin1Char('0')); }
    const ModeloItem &modeloItem(qint64 i) const { return kItens[i % kQtdModelosItem]; }

    QByteArray inscricao(const char *pUF, quint64 pNumero)
    {
        // A small pool per state keeps the search for valid digits off the hot path.
        const QString uf = QString::fromLatin1(pUF);
        std::vector<QByteArray> &pool = m_poolIE[uf];
        const size_t indice = static_cast<size_t>(pNumero % 16);
        while (pool.size() <= indice)
            pool.push_back(geraInscricaoEstadual(uf, m_opcoes.Semente * 1000 + pool.size()).toLatin1());
        return pool[indice];
    }

    // -- Block 0 --

    void blocoZero()
    {
        const Municipio &m = municipioContribuinte();
        Aleatorio a(m_opcoes.Semente, fxContribuinte, 1);
        m_cnpj = geraCNPJ(a.proximo()).toLatin1();
        const QByteArray ie = geraInscricaoEstadual(QString::fromLatin1(m.uf), a.proximo()).toLatin1();

        inicia(r0000);
        campo("LFPD");
        data(m_inicio);
        data(m_fim);
        campo(ansi(kRazoesSociais[a.indice(static_cast<int>(std::size(kRazoesSociais)))]));
        campo(m_cnpj);
        campo(m.uf);
        campo(ie);
        campo(m.codigo);
        zeros(a.faixa(1, 99999999), 10); // IM
        vazio();                          // VAZIO1
        vazio();                          // SUFRAMA
        campo("2000");                    // COD_VER: the layout's version
        campo("0");                       // COD_FIN: original file
        // COD_CTD: 30 for the bookkeeping the program imports whole and for the state's monthly
        // form, 20 for the apuração.
        campo(m_opcoes.Documento == TDocumentoRegistros::ApuracaoICMS ? "20" : "30");
        campo("Brasil");                  // PAIS: the country's name
        campo(ansi(u"Máquinas São João"));
        zeros(a.faixa(1, 999999999), 11); // NIRE
        vazio();                          // CPF
        vazio();                          // VAZIO2
        termina();

        inicia(r0001);
        campo("0");
        termina();
        // In the order of their key, the state, as the program writes them.
        QStringList ufs = m_opcoes.UFsSubstitutas;
        ufs.sort();
        for (int i = 0; i < ufs.size(); ++i) {
            const QString &uf = ufs[i];
            const QByteArray ieST = geraInscricaoEstadual(uf, m_opcoes.Semente * 7919 + quint64(i) + 1).toLatin1();
            if (ieST.isEmpty())
                throw TavirError(QStringLiteral("Não há inscrição estadual de teste para a UF %1.").arg(uf));
            linhaTabela("0002");
            campo(uf.toLatin1());
            campo(ieST);
            termina();
        }
        // The table's own 0002 line gives way to the substitute states asked for.
        registrosTabela("0001", m_opcoes.UFsSubstitutas.isEmpty() ? "" : "0002", "0005");

        inicia(r0005);
        campo(ansi(kPessoas[a.indice(static_cast<int>(std::size(kPessoas)))]));
        campo("203"); // COD_ASSIN
        campo(geraCPF(a.proximo()).toLatin1());
        campo(m.cep);
        campo(ansi(kLogradouros[a.indice(static_cast<int>(std::size(kLogradouros)))]));
        inteiro(a.faixa(1, 2000));
        campo(ansi(u"Sala 101"));
        campo(ansi(kBairros[a.indice(static_cast<int>(std::size(kBairros)))]));
        vazio(); // CEP_CP
        vazio(); // CP
        zeros(a.faixa(1133330000, 9999999999), 10);
        vazio(); // FAX
        campo("fiscal@contribuinte.com.br");
        termina();
        if (!m_opcoes.TodosRegistros) {
            // The taxpayer's profile as the import derives it for the file's obligation.
            linhaTabela("0030");
            campo("1"); // IND_ED
            campo("7"); // IND_ARQ
            int vazios = 15;
            if (m_opcoes.Documento == TDocumentoRegistros::DeSTDA) {
                // The profile fields the public layout requires, as a DeSTDA taxpayer's profile
                // has them: no ISS bookkeeping, simplified ICMS (Simples Nacional).
                campo("9"); // PRF_ISS
                campo("0"); // PRF_ICMS
                vazios -= 2;
            }
            for (int i = 0; i < vazios; ++i)
                vazio();
            termina();
            contabilista(m, a);
        }
        registrosTabela("0001", "0005", "0150");

        for (qint64 j = 0; j < m_qtdParticipantes; ++j)
            participante(j);
        registrosTabela("0001", "0150", "0200");
        for (qint64 i = 0; i < m_qtdItens; ++i)
            item(i);
        registrosTabela("0001", "0200", "");

        inicia(r0990);
        inteiro(fechaBloco());
        termina();
    }

    // The accountant of the bookkeeping, an accounting firm with its accountant's CPF.
    void contabilista(const Municipio &m, Aleatorio &a)
    {
        QByteArray crc = m.uf;
        anexaZeros(crc, a.faixa(1, 999999), 6);
        crc += "O1";
        QByteArray num;
        anexaInteiro(num, a.faixa(1, 2000));
        linhaPorNome("0100", {{"NOME", ansi(u"Contabilidade Conceição Ltda")},
                              {"COD_ASSIN", "900"},
                              {"CNPJ", geraCNPJ(a.proximo()).toLatin1()},
                              {"CPF", geraCPF(a.proximo()).toLatin1()},
                              {"CRC", crc},
                              {"CEP", m.cep},
                              {"END", ansi(kLogradouros[a.indice(static_cast<int>(std::size(kLogradouros)))])},
                              {"ENDR", ansi(kLogradouros[a.indice(static_cast<int>(std::size(kLogradouros)))])},
                              {"NUM", num},
                              {"BAIRRO", ansi(kBairros[a.indice(static_cast<int>(std::size(kBairros)))])},
                              {"UF", m.uf},
                              {"COD_MUN", m.codigo},
                              {"FONE", digitosAleatorios(a, 10).toLatin1()},
                              {"EMAIL", "contador@contabilidade.com.br"}});
    }

    // A line of a record of the block tables with its fields given by name, written in the
    // layout's field order (a field not given is left empty); whole numbers are filled with
    // zeros up to the field's size (nine at most), as the program writes them.
    void linhaPorNome(const char *pId, std::initializer_list<std::pair<const char *, QByteArray>> pValores)
    {
        linhaTabela(pId);
        if (m_tabelaAtual < 0)
            throw TavirError(QStringLiteral("O registro %1 não está no leiaute.").arg(QLatin1String(pId)));
        const RegistroTabela &r = kRegistrosTabela[m_tabelaAtual];
        for (int c = 0; c < r.qtdCampos; ++c) {
            const CampoTabela &campoLeiaute = kCamposTabela[r.primeiro + c];
            const QByteArray *valor = nullptr;
            for (const auto &[nome, v] : pValores)
                if (std::strcmp(nome, campoLeiaute.nome) == 0)
                    valor = &v;
            if (!valor || valor->isEmpty()) {
                vazio();
                continue;
            }
            if (campoLeiaute.tipo == 'N' && campoLeiaute.decimais == 0 && !valor->contains(',')) {
                const int largura = std::min(campoLeiaute.tamanho, 9);
                campo(valor->size() < largura ? QByteArray(largura - valor->size(), '0') + *valor : *valor);
            } else {
                campo(*valor);
            }
        }
        termina();
    }

    void participante(qint64 j)
    {
        Aleatorio a(m_opcoes.Semente, fxParticipante, static_cast<quint64>(j));
        const Municipio &m = kMunicipios[a.indice(kQtdMunicipios)];
        const bool pessoa = a.chance(20);
        inicia(r0150);
        campo(codigoParticipante(j).toLatin1());
        if (pessoa) {
            campo(ansi(kPessoas[a.indice(static_cast<int>(std::size(kPessoas)))]));
        } else {
            QByteArray nome = ansi(kRazoesSociais[a.indice(static_cast<int>(std::size(kRazoesSociais)))]);
            nome += " - filial ";
            anexaInteiro(nome, j + 1);
            campo(nome);
        }
        campo("01058"); // COD_PAIS
        if (pessoa) {
            vazio();
            campo(geraCPF(a.proximo()).toLatin1());
        } else {
            campo(geraCNPJ(a.proximo()).toLatin1());
            vazio();
        }
        vazio(); // VAZIO
        campo(m.uf);
        if (!pessoa && a.chance(80))
            campo(inscricao(m.uf, a.proximo()));
        else
            vazio();
        vazio(); // IE_ST
        campo(m.codigo);
        vazio(); // IM
        vazio(); // SUFRAMA
        termina();

        {
            // Every participant has its address line: the program writes one under each 0150.
            inicia(r0175);
            campo(m.cep);
            campo(ansi(kLogradouros[a.indice(static_cast<int>(std::size(kLogradouros)))]));
            inteiro(a.faixa(1, 5000));
            vazio(); // COMPL
            campo(ansi(kBairros[a.indice(static_cast<int>(std::size(kBairros)))]));
            vazio();
            vazio();
            zeros(a.faixa(1133330000, 9999999999), 10);
            vazio();
            termina();
        }
        if (j == 0)
            registrosTabela("0150", "0175", "");
    }

    void item(qint64 i)
    {
        const ModeloItem &mod = modeloItem(i);
        inicia(r0200);
        campo(codigoItem(i).toLatin1());
        QByteArray descricao = ansi(mod.descricao);
        descricao += " - mod. ";
        anexaInteiro(descricao, i / kQtdModelosItem + 1);
        campo(descricao);
        campo(mod.ncm);
        campo(mod.unidade);
        campo(QByteArrayView(mod.ncm, 2)); // COD_GEN: the chapter of the NCM
        vazio();                           // COD_LST
        termina();
        if (i == 0 && m_opcoes.TodosRegistros) {
            registrosTabela("0200", "", "");
            return;
        }
        // The program writes the ANP correlation under every item, empty when it has none.
        linhaTabela("0215");
        vazio();
        vazio();
        vazio();
        termina();
    }

    // -- Block C --

    QByteArray chaveAcesso(const Documento &d, qint64 pNumero) const
    {
        QString base = QString::fromLatin1(municipioContribuinte().codigoUF);
        base += QStringLiteral("%1%2").arg(m_inicio.year() % 100, 2, 10, QLatin1Char('0')).arg(m_inicio.month(), 2, 10, QLatin1Char('0'));
        base += QString::fromLatin1(m_cnpj);
        base += QLatin1String("55001");
        base += QStringLiteral("%1").arg(pNumero, 9, 10, QLatin1Char('0'));
        base += QLatin1Char('1');
        base += QStringLiteral("%1").arg(d.codigoNumerico, 8, 10, QLatin1Char('0'));
        base += calculaDigitoModulo11(base, 9);
        return base.toLatin1();
    }

    QDate dataDocumento(const Documento &d) const { return m_inicio.addDays(d.diaDocumento - 1); }
    QDate dataEmissao(const Documento &d) const { return dataDocumento(d).addDays(-d.diasAntesEmissao); }

    // The fields of a document that C020 and E020 share, from IND_OPER to DT_DOC.
    void identificacaoDocumento(const Documento &d, qint64 k, bool pComChave)
    {
        inteiro(d.indOper);
        campo("0"); // IND_EMIT: the documents are the contributor's own
        campo(codigoParticipante(k % m_qtdParticipantes).toLatin1());
        campo(d.codMod);
        campo(d.codSit);
        if (qstrcmp(d.codMod, "04") == 0)
            vazio();
        else
            campo("1");
        zeros(k + 1, 9); // NUM_DOC
        if (pComChave && qstrcmp(d.codMod, "55") == 0)
            campo(chaveAcesso(d, k + 1));
        else
            vazio();
        data(dataEmissao(d));
        data(dataDocumento(d));
    }

    void blocoC()
    {
        inicia(rC001);
        campo("0");
        termina();
        qint64 itemGlobal = 0;
        for (const qint64 k : m_ordemDocumentos) {
            Documento d;
            montaDocumento(k, d);
            inicia(rC020);
            identificacaoDocumento(d, k, true);
            vazio(); // COD_NAT
            inteiro(d.indPgto);
            valor(d.valorDocumento());
            valor(d.descontos);
            valor(0); // VL_ACMO
            valor(d.mercadorias);
            valor(d.frete);
            valor(0); // VL_SEG
            valor(0); // VL_OUT_DA
            valor(0); // VL_OP_ISS
            valor(d.baseIcms);
            valor(d.icms);
            valor(0); // VL_BC_ST
            valor(0); // VL_ICMS_ST
            valor(0); // VL_AT
            valor(0); // VL_IPI
            vazio();  // COD_INF_OBS
            termina();

            if (d.indPgto == 1) {
                const QDate emissao = dataEmissao(d);
                const qint64 total = d.valorDocumento();
                inicia(rC030);
                campo("00"); // duplicata
                static const QByteArray duplicata = ansi(u"Duplicata mercantil");
                campo(duplicata);
                QByteArray titulo;
                anexaInteiro(titulo, k + 1);
                campo(titulo);
                data(emissao);
                valor(total);
                zeros(d.qtdParcelas, 2); // QTD_PARC
                termina();
                const qint64 parcela = total / d.qtdParcelas;
                for (int p = 1; p <= d.qtdParcelas; ++p) {
                    inicia(rC035);
                    zeros(p, 2); // NUM_PARC
                    data(emissao.addDays(30 * p));
                    valor(p < d.qtdParcelas ? parcela : total - parcela * (d.qtdParcelas - 1));
                    termina();
                }
            }
            if (k == m_ordemDocumentos.front())
                registrosTabela("C020", "C035", "C300");

            for (int i = 0; i < d.qtdItens; ++i) {
                const ItemDocumento &it = d.itens[static_cast<size_t>(i)];
                const qint64 indiceItem = itemGlobal++ % m_qtdItens;
                const ModeloItem &mod = modeloItem(indiceItem);
                inicia(rC300);
                zeros(i + 1, 3); // NUM_ITEM
                campo(codigoItem(indiceItem).toLatin1());
                campo(mod.unidade);
                valor(it.unitario, 3);
                valor(it.quantidade * 100, 3);
                valor(it.desconto);
                valor(0); // VL_ACMO_I
                valor(it.valor);
                campo(mod.ncm);
                campo(it.cst);
                campo(it.cfop->codigo);
                valor(it.base);
                valor(it.aliquota);
                valor(it.icms);
                valor(0); // VL_BC_ST_I
                valor(0); // ALIQ_ST
                valor(0); // VL_ICMS_ST_I
                valor(0); // VL_BC_IPI
                valor(0); // ALIQ_IPI
                valor(0); // VL_IPI_I
                termina();
                if (k == m_ordemDocumentos.front() && i == 0)
                    registrosTabela("C300", "", "");
            }
        }
        registrosTabela("C001", "C020", "");
        inicia(rC990);
        inteiro(fechaBloco());
        termina();
    }

    // -- Block E: one entry per document of block C --

    void blocoE()
    {
        inicia(rE001);
        campo("0");
        termina();
        // The state's field definitions of the entries, as the program writes them after E001.
        static constexpr const char *kE003[][3] = {{"E025", "16", "2"}, {"E055", "09", "1"}, {"E065", "06", "1"},
                                                   {"E085", "10", "1"}, {"E105", "11", "1"}, {"E310", "10", "1"},
                                                   {"E350", "10", "1"}};
        for (const auto &e : kE003) {
            linhaTabela("E003");
            campo("DV");
            for (const char *v : e)
                campo(v);
            termina();
        }
        for (const qint64 k : m_ordemDocumentos) {
            Documento d;
            montaDocumento(k, d);
            inicia(rE020);
            identificacaoDocumento(d, k, true);
            vazio(); // COD_NAT
            campo(d.itens[0].cfop->cop);
            QByteArray lancamento = "L";
            anexaZeros(lancamento, k + 1, 9);
            campo(lancamento);
            inteiro(d.indPgto);
            valor(d.valorDocumento());
            valor(0); // VL_OP_ISS
            valor(d.baseIcms);
            valor(d.icms);
            for (int i = 0; i < 4; ++i) // VL_ICMS_ST, VL_ST_E, VL_ST_S, VL_AT
                valor(0);
            valor(d.valorDocumento() - d.baseIcms); // VL_ISNT_ICMS
            valor(0);                               // VL_OUT_ICMS
            for (int i = 0; i < 4; ++i)             // VL_BC_IPI, VL_IPI, VL_ISNT_IPI, VL_OUT_IPI
                valor(0);
            vazio(); // COD_INF_OBS
            termina();
            for (int g = 0; g < d.qtdGrupos; ++g) {
                const GrupoCfop &grupo = d.grupos[static_cast<size_t>(g)];
                inicia(rE025);
                valor(grupo.valor);
                valor(0); // VL_BC_ST_P
                valor(0); // VL_OP_ISS_P
                campo(grupo.cfop->codigo);
                valor(grupo.base);
                valor(grupo.aliquota);
                valor(grupo.icms);
                valor(0);                        // VL_ICMS_ST_P
                valor(grupo.valor - grupo.base); // VL_ISNT_ICMS_P
                for (int i = 0; i < 5; ++i)      // VL_OUT_ICMS_P .. VL_OUT_IPI_P
                    valor(0);
                campo("0"); // IND_PETR
                campo("0"); // IND_IMUN
                termina();
            }
        }
        registrosTabela("E001", "E020", "");
        inicia(rE990);
        inteiro(fechaBloco());
        termina();
    }

    // -- Block H --

    void blocoH()
    {
        inicia(rH001);
        campo("0");
        termina();
        struct ItemInventario
        {
            qint64 indice, unitario, quantidade;
        };
        std::vector<ItemInventario> itens(static_cast<size_t>(m_itensPorInventario));
        // The inventories in the order of their alternate key (IND_DT, DT_INV): by the kind of
        // date, then the earlier dates first.
        std::vector<qint64> ordem;
        for (qint64 r = 0; r < 4; ++r)
            for (qint64 v = r + 4 * ((m_qtdInventarios - 1 - r) / 4); v >= r && v < m_qtdInventarios; v -= 4)
                ordem.push_back(v);
        for (const qint64 v : ordem) {
            Aleatorio a(m_opcoes.Semente, fxInventario, static_cast<quint64>(v));
            qint64 total = 0;
            for (qint64 j = 0; j < m_itensPorInventario; ++j) {
                ItemInventario &it = itens[static_cast<size_t>(j)];
                it.indice = (v * m_itensPorInventario + j) % m_qtdItens;
                it.unitario = a.faixa(50, 50000);
                it.quantidade = a.faixa(1, 200);
                total += it.unitario * it.quantidade;
            }
            // Each inventory's items in the order of their codes (its details' alternate key).
            std::sort(itens.begin(), itens.end(), [](const ItemInventario &x, const ItemInventario &y) { return x.indice < y.indice; });
            inicia(rH020);
            campo(QByteArray("0") + static_cast<char>('1' + v % 4)); // IND_DT
            data(m_fim.addDays(-(v / 4)));
            valor(total);
            for (int i = 0; i < 6; ++i) // VL_ICMS_REC .. VL_ESTQ_NC
                valor(0);
            vazio(); // NUM_LCTO
            vazio(); // COD_INF_OBS
            termina();
            for (const ItemInventario &it : itens) {
                const ModeloItem &mod = modeloItem(it.indice);
                inicia(rH030);
                campo("0"); // IND_POSSE: own items in own possession
                vazio();    // COD_PART
                campo("0"); // IND_ITEM
                campo(mod.ncm);
                campo(codigoItem(it.indice).toLatin1());
                campo(mod.unidade);
                valor(it.unitario, 6);
                valor(it.quantidade * 100, 3);
                valor(it.unitario * it.quantidade);
                for (int i = 0; i < 5; ++i) // VL_ICMS_REC_I .. VL_TRIB_NC_I
                    valor(0);
                vazio(); // COD_INF_OBS
                termina();
            }
            if (v == ordem.front())
                registrosTabela("H020", "H030", "");
        }
        inicia(rH990);
        inteiro(fechaBloco());
        termina();
    }

    // -- The records of the block tables: one line each, under the first line of its parent --

    // The table records under pPai whose ids fall after pDepois and before pAntes (an empty bound
    // is open), each followed by its own, when the whole layout was asked for.
    void registrosTabela(const char *pPai, const char *pDepois, const char *pAntes)
    {
        if (!m_opcoes.TodosRegistros)
            return;
        for (int i = 0; i < kQtdRegistrosTabela; ++i) {
            const RegistroTabela &r = kRegistrosTabela[i];
            if (std::strcmp(r.pai, pPai) != 0 || (*pDepois && std::strcmp(r.id, pDepois) <= 0) ||
                (*pAntes && std::strcmp(r.id, pAntes) >= 0))
                continue;
            registroTabela(i);
        }
    }

    void registroTabela(int pIndice)
    {
        const RegistroTabela &r = kRegistrosTabela[pIndice];
        m_tabelaAtual = -1;
        m_linha.clear();
        m_linha += '|';
        m_linha += r.id;
        m_linha += '|';
        for (int c = 0; c < r.qtdCampos; ++c)
            campoTabela(kCamposTabela[r.primeiro + c]);
        m_tabelaAtual = pIndice;
        termina();
        registrosTabela(r.id, "", "");
    }

    // A block that only the tables describe: its opening line, its records and its closing line.
    void blocoTabela(char pBloco)
    {
        if (!m_opcoes.TodosRegistros)
            return;
        for (int i = 0; i < kQtdRegistrosTabela; ++i) {
            const RegistroTabela &r = kRegistrosTabela[i];
            if (r.bloco == pBloco && std::strcmp(r.pai, "0000") == 0)
                registroTabela(i);
        }
    }

    // Block G: the guide of the period (G020) and the DeSTDA totals, unless every record is
    // asked for. The anticipation and rate difference on entries (G600, one G605 per situation:
    // invoices, some adjustments, the amount declared the invoices' less the adjustments) and
    // the tax substitution (G620, four G625 for the taxpayer's state and for each substitute
    // state, by state and kind, alike); each total the sum of its lines, as
    // the public layout wants them; an amount that is zero and not required is left empty.
    void blocoG()
    {
        linhaTabela("G001");
        campo("0");
        termina();
        linhaTabela("G020");
        inteiro(m_opcoes.TodosRegistros ? 9 : 2); // IND_GEF: whether the DeSTDA's totals follow
        data(m_inicio);
        data(m_fim);
        termina();
        // Every record asked for: the GIEF's records of the table, each with its own, and no
        // DeSTDA totals, which the layout wants under G020 ahead of them and orders after them:
        // one file cannot hold both.
        if (m_opcoes.TodosRegistros) {
            registrosTabela("G001", "G020", "");
            linhaTabela("G990");
            inteiro(fechaBloco());
            termina();
            return;
        }

        Aleatorio a(m_opcoes.Semente, fxTotais, 0);
        const auto texto = [](qint64 pCentavos) {
            QByteArray t;
            if (pCentavos > 0)
                anexaDecimal(t, pCentavos, 2);
            return t;
        };
        const auto declarado = [](qint64 pCentavos) {
            QByteArray t;
            anexaDecimal(t, pCentavos, 2);
            return t;
        };
        struct Valores
        {
            qint64 nf = 0, aj = 0, dec = 0;
        };
        // Invoices, adjustments below them on some lines, and the amount declared.
        const auto sorteia = [&](bool pComNotas) {
            Valores v;
            if (pComNotas) {
                v.nf = a.faixa(1000, 500000);
                v.aj = a.chance(40) ? a.faixa(1, v.nf / 10) : 0;
                v.dec = v.nf - v.aj;
            } else {
                v.dec = a.faixa(0, 100000);
            }
            return v;
        };

        Valores da[4], totalDA;
        for (int sit = 0; sit < 4; ++sit) {
            // Situation 3 (anticipation that does not end the taxation) carries the amount alone.
            da[sit] = sorteia(sit != 3);
            totalDA.nf += da[sit].nf;
            totalDA.aj += da[sit].aj;
            totalDA.dec += da[sit].dec;
        }
        linhaPorNome("G600", {{"VL_TOT_NF", texto(totalDA.nf)}, {"VL_TOT_AJ", texto(totalDA.aj)}, {"VL_TOT_DA", declarado(totalDA.dec)}});
        for (int sit = 0; sit < 4; ++sit)
            linhaPorNome("G605", {{"IND_SIT", QByteArray::number(sit)},
                                  {"VL_TOT_ANTC_NF", texto(da[sit].nf)},
                                  {"VL_TOT_AJ_ANTC", texto(da[sit].aj)},
                                  {"VL_TOT_DA_ANTC", declarado(da[sit].dec)}});

        const QString propria = QString::fromLatin1(municipioContribuinte().uf);
        // The taxpayer's state and each substitute state, in state order, as the program keeps them.
        QStringList ufs = m_opcoes.UFsSubstitutas;
        if (!ufs.contains(propria))
            ufs << propria;
        ufs.sort();
        struct LinhaST
        {
            QByteArray uf;
            int tipo;
            Valores v;
        };
        std::vector<LinhaST> linhas;
        Valores totalST;
        qint64 combustiveis = 0;
        for (const QString &uf : std::as_const(ufs))
            for (int tipo = 0; tipo < 4; ++tipo) {
                // Nothing on fuels (declared 0,00): the program's per-state totals count the
                // fuels' declared amount in the state's declared total, the public layout apart.
                LinhaST l{uf.toLatin1(), tipo, tipo == 3 ? Valores{} : sorteia(true)};
                if (tipo == 3) {
                    combustiveis += l.v.dec;
                } else {
                    totalST.nf += l.v.nf;
                    totalST.aj += l.v.aj;
                    totalST.dec += l.v.dec;
                }
                linhas.push_back(l);
            }
        linhaPorNome("G620", {{"IND_OPER", "1"},
                              {"IND_EMIT", "0"},
                              {"VL_TOT_ST_NF", texto(totalST.nf)},
                              {"VL_TOT_AJ_ST", texto(totalST.aj)},
                              {"VL_TOT_ST_DEC", declarado(totalST.dec)},
                              {"VL_TOT_ST_COMB", declarado(combustiveis)}});
        for (const LinhaST &l : linhas)
            linhaPorNome("G625", {{"UF", l.uf},
                                  {"IND_TP_ST", QByteArray::number(l.tipo)},
                                  {"VL_TOT_ST_NF", texto(l.v.nf)},
                                  {"VL_TOT_AJ_ST", texto(l.v.aj)},
                                  {"VL_TOT_DEC_ST", declarado(l.v.dec)}});
        linhaTabela("G990");
        inteiro(fechaBloco());
        termina();
    }

    // Block 8 without quadros unless every record is asked for.
    void bloco8()
    {
        if (m_opcoes.TodosRegistros) {
            blocoTabela('8');
            return;
        }
        linhaTabela("8001");
        campo("0");
        campo("DV");
        termina();
        linhaTabela("8990");
        inteiro(fechaBloco());
        termina();
    }

    // Starts a line of a record of the block tables, counted as that record.
    void linhaTabela(const char *pId)
    {
        m_tabelaAtual = -1;
        for (int i = 0; i < kQtdRegistrosTabela; ++i)
            if (std::strcmp(kRegistrosTabela[i].id, pId) == 0)
                m_tabelaAtual = i;
        m_linha.clear();
        m_linha += '|';
        m_linha += pId;
        m_linha += '|';
    }

    // A value of the field's kind that its size, its list and the layout's rules accept, taken
    // from the contributor, the participants and items of block 0 where the name says so.
    void campoTabela(const CampoTabela &c)
    {
        Aleatorio a(m_opcoes.Semente, fxTabela, static_cast<quint64>(m_seqTabela++));
        const char *n = c.nome;
        const Municipio &m = municipioContribuinte();
        if (*c.valores) {
            const char *fim = std::strchr(c.valores + 1, '|');
            campo(QByteArrayView(c.valores + 1, fim ? fim - c.valores - 1 : 0));
            return;
        }
        if (c.tipo == 'D') {
            if (comeca(n, "DT_INI"))
                data(m_inicio);
            else if (comeca(n, "DT_FIN"))
                data(m_fim);
            else
                data(m_inicio.addDays(a.faixa(0, m_fim.day() - 1)));
            return;
        }
        if (c.tipo == 'N') {
            // The line count of a block's closing record (an X990 line).
            if (comeca(n, "QTD_LIN_") && std::strncmp(m_linha.constData() + 2, "990", 3) == 0) {
                inteiro(fechaBloco());
                return;
            }
            // The DeSTDA's amounts: zero, so that every total is the sum of its lines and every
            // declared amount the invoices' less the adjustments.
            if (c.decimais > 0 && std::strncmp(m_linha.constData(), "|G6", 3) == 0) {
                anexaDecimal(m_linha, 0, c.decimais);
                m_linha += '|';
                return;
            }
            if (c.decimais > 0) {
                const int inteiros = std::clamp(c.tamanho - c.decimais - 1, 1, 5); // amounts below 100 thousand
                qint64 limite = 1;
                for (int i = 0; i < inteiros; ++i)
                    limite *= 10;
                if (comeca(n, "ALIQ"))
                    limite = std::min<qint64>(limite, 26);
                qint64 v = a.faixa(0, limite - 1);
                for (int i = 0; i < c.decimais; ++i)
                    v = v * 10 + a.faixa(0, 9);
                anexaDecimal(m_linha, v, c.decimais);
                m_linha += '|';
                return;
            }
            // Whole numbers filled with zeros up to the field's size (nine at most), as the
            // generators write them.
            QByteArray t;
            if (comeca(n, "COD_MUN") && c.tamanho >= 7)
                t = m.codigo;
            else if (comeca(n, "CEP") && c.tamanho >= 8)
                t = m.cep;
            else if (std::strcmp(n, "CFOP") == 0 && c.tamanho >= 4)
                t = "5102";
            else if (comeca(n, "COD_PAIS") && c.tamanho >= 4)
                t = "1058";
            else if (comeca(n, "COD_ASSIN") && c.tamanho >= 3)
                t = "900"; // an accountant, in the signers' table
            else if (comeca(n, "PER_REF") && c.tamanho >= 6)
                t = QByteArray::number(m_inicio.month() * 10000 + m_inicio.year());
            else if (comeca(n, "IND_") || comeca(n, "COD_SIT"))
                t = "0";
            else {
                qint64 limite = 1;
                for (int i = 0; i < std::min(c.tamanho, 6); ++i)
                    limite *= 10;
                t = QByteArray::number(a.faixa(1, limite - 1));
            }
            const int largura = std::min(c.tamanho, 9);
            if (t.size() < largura)
                t.prepend(QByteArray(largura - t.size(), '0'));
            campo(t);
            return;
        }
        QByteArray t;
        if (comeca(n, "CNPJ"))
            t = geraCNPJ(a.proximo()).toLatin1();
        else if (comeca(n, "CPF") || comeca(n, "IDENT_CPF"))
            t = geraCPF(a.proximo()).toLatin1();
        else if (comeca(n, "UF"))
            t = m.uf;
        else if (comeca(n, "IE"))
            t = inscricao(m.uf, a.proximo());
        else if (comeca(n, "COD_PART"))
            t = codigoParticipante(0).toLatin1();
        else if (comeca(n, "COD_ITEM"))
            t = codigoItem(0).toLatin1();
        else if (comeca(n, "UNID"))
            t = "UN";
        else if (std::strcmp(n, "COD_MOD") == 0)
            t = "55";
        else if (std::strcmp(n, "SER") == 0)
            t = "1";
        else if (std::strcmp(n, "CFOP") == 0)
            t = "5102";
        else if (std::strcmp(n, "COP") == 0)
            t = "SP10";
        else if (comeca(n, "CHV"))
            t = digitosAleatorios(a, 44).toLatin1();
        else if (comeca(n, "NOME"))
            t = ansi(kRazoesSociais[a.indice(static_cast<int>(std::size(kRazoesSociais)))]);
        else if (comeca(n, "END"))
            t = ansi(kLogradouros[a.indice(static_cast<int>(std::size(kLogradouros)))]);
        else if (comeca(n, "BAIRRO"))
            t = ansi(kBairros[a.indice(static_cast<int>(std::size(kBairros)))]);
        else if (comeca(n, "FONE") || comeca(n, "FAX"))
            t = digitosAleatorios(a, 10).toLatin1();
        else if (comeca(n, "EMAIL"))
            t = "fiscal@contribuinte.com.br";
        else if (comeca(n, "DESCR") || comeca(n, "TXT") || comeca(n, "HIST") || comeca(n, "CAB"))
            t = ansi(kDescricoes[a.indice(static_cast<int>(std::size(kDescricoes)))]);
        else if (comeca(n, "ID_VEIC"))
            t = "ABC1D23";
        else {
            // A code: the record's own letters and a number, as an ERP would number it.
            t = QByteArrayView(m_linha.constData() + 1, 4).toByteArray();
            anexaZeros(t, a.faixa(1, 999), 3);
        }
        if (t.size() > c.tamanho)
            t.truncate(c.tamanho);
        campo(t);
    }

    // -- Block 9 --

    void blocoNove()
    {
        inicia(r9001);
        campo("0");
        termina();
        registrosTabela("9001", "", "9900");
        qint64 tiposTabela = 0;
        for (qint64 q : m_qtdTabela)
            tiposTabela += q > 0 ? 1 : 0;
        // One 9900 line per record type written, in the layout's record order.
        for (const char *id : kOrdemRegistros) {
            qint64 qtd = 0;
            for (int i = 0; i < kQtdRegs; ++i)
                if (std::strcmp(kIdReg[i], id) == 0)
                    qtd = m_previstoPorReg[i] + (i == r9900 ? tiposTabela : 0);
            for (int i = 0; i < kQtdRegistrosTabela && qtd == 0; ++i)
                if (std::strcmp(kRegistrosTabela[i].id, id) == 0)
                    qtd = m_qtdTabela[std::size_t(i)];
            if (qtd == 0)
                continue;
            inicia(r9900);
            campo(id);
            zeros(qtd, 9); // QTD_LIN_BLC, as the program writes its integers
            termina();
        }
        inicia(r9990);
        inteiro(fechaBloco() + 1); // with 9999
        termina();
        inicia(r9999);
        inteiro(m_totalLinhas + 1);
        termina();
    }

    const TOpcoesGeracaoRegistros &m_opcoes;
    const std::function<void(QByteArrayView)> &m_grava;
    //! The DeSTDA as the public layout has it: blocks 0, G and 9 alone.
    const bool m_publico;
    QDate m_inicio, m_fim;
    QByteArray m_linha;
    QByteArray m_cnpj;
    Reg m_regAtual = r0000;
    int m_tabelaAtual = -1;
    qint64 m_seqTabela = 0;
    std::vector<qint64> m_qtdTabela;
    std::array<qint64, kQtdRegs> m_qtdPorReg{};
    std::array<qint64, kQtdRegs> m_previstoPorReg{};
    qint64 m_linhasBloco = 0, m_totalLinhas = 0, m_totalBytes = 0;
    qint64 m_qtdParticipantes = 0, m_qtdItens = 0, m_qtdDocumentos = 0, m_qtdGruposE = 0;
    qint64 m_qtdInventarios = 0, m_itensPorInventario = 0;
    std::vector<qint64> m_ordemDocumentos;
    QMap<QString, std::vector<QByteArray>> m_poolIE;
};

QByteArrayView textoQuebra(TQuebraLinhaRegistros pQuebra)
{
    switch (pQuebra) {
    case TQuebraLinhaRegistros::LF: return "\n";
    case TQuebraLinhaRegistros::CR: return "\r";
    case TQuebraLinhaRegistros::CRLF: break;
    }
    return "\r\n";
}

} // namespace

QString geraInscricaoEstadual(const QString &pUF, quint64 pNumero)
{
    const FormatoIE *formato = nullptr;
    for (const FormatoIE &f : kFormatosIE)
        if (pUF == QLatin1String(f.uf))
            formato = &f;
    if (!formato)
        return QString();
    Aleatorio a(pNumero, fxIE, 0);
    const QString prefixo = QString::fromLatin1(formato->prefixo);
    // The check digits are the last two positions in every supported state (SP also has one in
    // the ninth, which a new base finds by chance); try the 100 endings of a base, then another base.
    for (int tentativa = 0; tentativa < 1000; ++tentativa) {
        const QString base = prefixo + digitosAleatorios(a, formato->tamanho - prefixo.size() - 2);
        for (int fim = 0; fim < 100; ++fim) {
            const QString ie = base + QStringLiteral("%1").arg(fim, 2, 10, QLatin1Char('0'));
            if (!digitosIguais(ie) && validaInscricaoEstadual(pUF, ie))
                return ie;
        }
    }
    return QString();
}

QString geraCNPJ(quint64 pNumero)
{
    Aleatorio a(pNumero, fxContribuinte, 7);
    for (;;) {
        const QString base = QString::number(a.faixa(10000000, 99999999)) + QLatin1String("0001");
        const QString cnpj = base + digitosCNPJ(base);
        if (!digitosIguais(cnpj))
            return cnpj;
    }
}

QString geraCPF(quint64 pNumero)
{
    Aleatorio a(pNumero, fxContribuinte, 11);
    for (;;) {
        const QString base = digitosAleatorios(a, 9);
        if (digitosIguais(base))
            continue;
        return base + digitosCPF(base);
    }
}

TResumoGeracaoRegistros geraRegistros(const TOpcoesGeracaoRegistros &pOpcoes,
                                      const std::function<void(QByteArrayView pLinha)> &pGrava)
{
    Gerador g(pOpcoes, pGrava);
    return g.gera();
}

TResumoGeracaoRegistros geraArquivoRegistros(const QString &pArquivo, const TOpcoesGeracaoRegistros &pOpcoes)
{
    QFile arquivo(pArquivo);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, arquivo.errorString()));
    const QByteArrayView quebra = textoQuebra(pOpcoes.Quebra);
    constexpr qsizetype kBloco = 1 << 20;
    QByteArray buffer;
    buffer.reserve(kBloco + 8192);
    bool falhou = false;
    auto descarrega = [&] {
        if (!falhou && arquivo.write(buffer) != buffer.size())
            falhou = true;
        buffer.clear();
    };
    const TResumoGeracaoRegistros resumo = geraRegistros(pOpcoes, [&](QByteArrayView pLinha) {
        buffer += pLinha;
        buffer += quebra;
        if (buffer.size() >= kBloco)
            descarrega();
    });
    descarrega();
    if (falhou || !arquivo.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, arquivo.errorString()));
    arquivo.close();
    return resumo;
}

QStringList geraListaRegistros(const TOpcoesGeracaoRegistros &pOpcoes)
{
    QStringList linhas;
    geraRegistros(pOpcoes, [&](QByteArrayView pLinha) { linhas.append(text::fromWin1252(pLinha)); });
    return linhas;
}

} // namespace tavir
