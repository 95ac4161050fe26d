// Loading and writing the layout file contexto.rgv, its configuration and layout sections and the
// checksum that tells whether the stored translations of the rule expressions still hold.

#include "layout/contexto_zet.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "layout/tabela.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <exception>

namespace tavir {

namespace {

// These two tokens introduce the trailer after the last section. Writer and reader share the
// constants, and changing either text makes the trailer of existing files go unrecognised.
const QString kRegrasConvertidas = QStringLiteral("regrasconvertidas");
const QString kChecksumContexto = QStringLiteral("checksumcontexto");

ELayoutError arquivoIncompleto(const QString &secao)
{
    return ELayoutError(
        QStringLiteral("Arquivo de contexto incompleto: o arquivo termina antes do fim da seção \"%1\".").arg(secao));
}

// Appends, for each rule in list order, its expression followed by those of its factors, with
// nothing in between: a rule "A" with factors "B" and "C" adds "ABC". Only the expressions as
// written take part, so a change to a message or to a code form leaves the checksum alone.
void textoRegras(QString &texto, const TCondicao *condicao)
{
    if (!condicao)
        return;
    for (int i = 0; i < condicao->Count(); ++i) {
        const TRegra *regra = condicao->getItem(i);
        texto += regra->RegraGeral;
        for (int f = 0; f < regra->Count(); ++f)
            texto += regra->getItem(f)->RegraFator;
    }
}

} // namespace

int TContextoZET::indiceCOPDaVersao(const QString &pVersaoXML)
{
    // The versions are compared as text, which orders them correctly while they have one digit, a
    // point and two digits. The higher limit is tested first: "3.94" gives 33, "3.90" gives 31,
    // and "3.86" or an empty version gives 30.
    if (pVersaoXML.compare(QLatin1String("3.94")) >= 0)
        return 33;
    if (pVersaoXML.compare(QLatin1String("3.87")) >= 0)
        return 31;
    return 30;
}

QString TContextoZET::arquivoContexto(const QString &pDirRegras)
{
    QString dir = AppPaths::normalizeSeparators(pDirRegras);
    // Trailing slashes are taken off one at a time, so "regras//" and "regras" lead to the same
    // file. The size test keeps a lone slash from being removed.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QStringLiteral("/contexto.rgv");
}

// Joins the expressions in a fixed order: fields, then record types, then generation rules. Saving
// and loading both compute the checksum from this text, so changing the order or the set of texts
// makes the checksums in existing files differ, and their stored translations then no longer
// count.
QString TContextoZET::textoChecksumContexto() const
{
    QString texto;
    for (int i = 0; i < m_campos->Count(); ++i) {
        const TFuncaoCampoZET *funcao = m_campos->getCampoZET(i)->Funcao();
        if (!funcao)
            continue;
        textoRegras(texto, funcao->Condicao());
        if (const TFuncaoAgrupadores *agrupadores = funcao->Agrupadores())
            for (int a = 0; a < agrupadores->Count(); ++a) {
                const TFuncaoAgrupador *g = agrupadores->getItem(a);
                // The four expressions of a grouping go in together, so an edit to one of them is
                // enough to change the checksum.
                texto += g->Soma + g->Chave + g->ChavePai + g->Condicao;
            }
        texto += funcao->TipoDigitoExpressaoUF;
    }
    for (int i = 0; i < m_registros->Count(); ++i) {
        const TRegistroZET *registro = m_registros->getRegistro(i);
        textoRegras(texto, registro->CondicaoQuebra());
        textoRegras(texto, registro->CondicaoRegistroObrigatorio());
    }
    for (int r = 0; r < m_regrasGeracao->Count(); ++r) {
        const TcaRegistro *regra = m_regrasGeracao->getcaRegistro(r);
        for (int i = 0; i < regra->Count(); ++i) {
            const TcaInteracao *interacao = regra->getInteracao(i);
            texto += interacao->condicaoExecucao;
            for (int c = 0; c < interacao->Count(); ++c) {
                const TcaCampo *campo = interacao->getCampo(c);
                // Only values of type tvFuncao contribute; editing a value of another type does
                // not invalidate the translations.
                if (campo->TipoValor == regra_geracao::tvFuncao)
                    texto += campo->Valor + campo->ValorUltimoRegistro;
            }
        }
    }
    return texto;
}

QString TContextoZET::checksumContexto() const { return crcTexto(textoChecksumContexto()); }

// The ten values carry no names in the stream and are recognised by position alone. A value added
// or moved here needs the same change in salvarConfiguracaoTxt, or those after it land in the
// wrong members.
void TContextoZET::carregarConfiguracaoTxt(TContextoEnumerator &pCtxEnu)
{
    // The CR LF stands right after the separator of the section name; left unskipped, it would
    // become the start of VersaoValidador.
    pCtxEnu.skipNewLine();
    VersaoValidador = pCtxEnu.Next();
    QtdLista = pCtxEnu.NextInteger();
    FlagRef = pCtxEnu.Next();
    CamRef = pCtxEnu.Next();
    DataIncio = textoParaData(pCtxEnu.Next());
    FlagAtualizarXML = pCtxEnu.Next();
    VersaoXML = pCtxEnu.Next();
    CaminhoLocalXML = pCtxEnu.Next();
    VersaoMinZetXML = pCtxEnu.Next();
    VersaoMinPrumoXML = pCtxEnu.Next();
    atualizaIndiceCOP();
}

void TContextoZET::salvarConfiguracaoTxt(TContextoEnumerator &pCtxEnu) const
{
    pCtxEnu.addNewLine();
    pCtxEnu.add(VersaoValidador);
    pCtxEnu.addInteger(QtdLista);
    pCtxEnu.add(FlagRef);
    pCtxEnu.add(CamRef);
    // The date travels as text and is read back by textoParaData, so the two formats have to
    // agree.
    pCtxEnu.addData(format::formatDate(DataIncio));
    pCtxEnu.add(FlagAtualizarXML);
    pCtxEnu.add(VersaoXML);
    pCtxEnu.add(CaminhoLocalXML);
    pCtxEnu.add(VersaoMinZetXML);
    pCtxEnu.add(VersaoMinPrumoXML);
}

// Reads the four values in the order salvarLayoutTxt writes them. They are taken as stored: unlike
// leLayoutXML, nothing is trimmed and an empty separator is not replaced by "|".
void TContextoZET::carregarLayoutTxt(TContextoEnumerator &pCtxEnu)
{
    pCtxEnu.skipNewLine();
    IdLayout = pCtxEnu.Next();
    VersaoLayout = pCtxEnu.Next();
    DescricaoLayout = pCtxEnu.Next();
    SeparadorLayout = pCtxEnu.Next();
}

void TContextoZET::salvarLayoutTxt(TContextoEnumerator &pCtxEnu) const
{
    pCtxEnu.addNewLine();
    pCtxEnu.add(IdLayout);
    pCtxEnu.add(VersaoLayout);
    pCtxEnu.add(DescricaoLayout);
    pCtxEnu.add(SeparadorLayout);
}

// Reports each problem as a configuration error without throwing, so the load continues and
// further problems can still be found.
void TContextoZET::verificaTabelas()
{
    for (const QString &erro : m_tabelas->verificaTabelas())
        erroConfiguracao(ccArquivo, erro);
}

// Reads the sections in the order in which textoContextoTxt writes them. The name token is stepped
// over, and the data is found by position, so a section added or moved in one method must be added
// or moved in the other.
void TContextoZET::carregaSecoesTxt(TContextoEnumerator &pCtxEnu)
{
    // The section readers and the secao lambda share this text: a reader that returns false leaves
    // its explanation here, and it becomes the message of the exception.
    QString erro;
    // Each section opens with its name token; the text must go on after it.
    auto secao = [&](const char *nome, const std::function<bool()> &leitor) {
        const QString nomeSecao = QString::fromUtf8(nome);
        verificaInterrupcao();
        // The end is tested twice: here the text stops before the section's name, and after the
        // name is read it stops before the section's content.
        if (pCtxEnu.Eof())
            throw arquivoIncompleto(nomeSecao);
        pCtxEnu.Next();
        if (pCtxEnu.Eof())
            throw arquivoIncompleto(nomeSecao);
        if (!leitor())
            throw ELayoutError(erro);
        // A reader that ran past the end took the last token again for what was missing.
        if (pCtxEnu.LeuAlemDoFim())
            throw arquivoIncompleto(nomeSecao);
    };
    // Adapts a reader without a result to the bool that secao expects; such a reader can signal
    // failure only by throwing.
    auto passo = [](const std::function<void()> &f) {
        f();
        return true;
    };
    secao("configuração", [&] { return passo([&] { carregarConfiguracaoTxt(pCtxEnu); }); });
    secao("tabelas de referencia", [&] { return m_tabelasReferencia->carregarTabelasTxt(pCtxEnu, erro); });
    secao("perfil", [&] { return m_perfis->carregarPerfisTxt(pCtxEnu, erro); });
    secao("bloco", [&] { return m_blocos->carregarBlocosTxt(pCtxEnu, erro); });
    secao("layout", [&] { return passo([&] { carregarLayoutTxt(pCtxEnu); }); });
    secao("registro", [&] { return m_registros->carregarTxt(pCtxEnu, erro); });
    // The matrix is built from the record types just read and before the fields are loaded, the
    // same order that carregaXML keeps.
    m_matrizOrdem->constroiMatriz(*m_registros);
    secao("campo", [&] { return m_campos->carregarTxt(pCtxEnu, erro); });
    secao("tabela", [&] { return m_tabelas->carregarTabelasTxt(pCtxEnu, erro); });
    secao("regrasgeracao", [&] { return m_regrasGeracao->carregarRegrasGeracaoTxt(pCtxEnu, erro); });
}

// Runs the sections, the table check, the trailer and the closing updates. An exception ends the
// load with false, and apart from an abort it is recorded as a configuration error. Errors that
// were merely recorded let the load run to its end, and the error count then decides the result.
bool TContextoZET::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    bool resultado = false;
    try {
        carregaSecoesTxt(pCtxEnu);
        verificaTabelas();
        verificaInterrupcao();

        // The stored translations count only when the file says so and its checksum still matches.
        ExpressoesTraduzidas = false;
        // The trailer is optional: a text that ends with the last section leaves the flag false.
        // Testing Eof first also avoids a read past the end.
        if (!pCtxEnu.Eof() && pCtxEnu.Next() == kRegrasConvertidas) {
            const bool convertidas = pCtxEnu.Next() == QLatin1String("S");
            if (pCtxEnu.Next() == kChecksumContexto) {
                const QString gravado = pCtxEnu.Next();
                // In a file cut off right after "checksumcontexto" the last Next returns that word
                // again, which LeuAlemDoFim reveals. The checksum comes last in the condition, so
                // it is computed only when the file says "S" and is complete.
                ExpressoesTraduzidas = convertidas && !pCtxEnu.LeuAlemDoFim() && gravado == checksumContexto();
            }
        }

        m_registros->atualizaPerfisRegistros();
        m_registros->atualizaQuebraArupadoresAssociados();
        notificaMensagem(QStringLiteral("> Fim do Processo de Configuração"));
        notificaMensagem(QStringLiteral(" "));
        resultado = m_erros.Count(ccTodos) == 0;
    } catch (const EAbort &) {
        // An abort is a request and not a fault, so it leaves no configuration error behind.
        return false;
    } catch (const TavirError &e) {
        erroConfiguracao(ccArquivo, e.message());
        return false;
    } catch (const std::exception &e) {
        erroConfiguracao(ccArquivo, QString::fromUtf8(e.what()));
        return false;
    }
    // Reached even when errors were recorded, but not after an exception, since the handlers above
    // return first.
    reconstroiContextoRunTime();
    return resultado;
}

bool TContextoZET::carregarContextoTxt(const QString &pDirRegras)
{
    // The progress callback is held across Clear and put back, so that the caller still gets the
    // messages of this load.
    const auto acompanhamento = OnMensagemAcompanhamento;
    Clear();
    OnMensagemAcompanhamento = acompanhamento;
    TContextoEnumerator enu;
    try {
        enu.loadFromFile(arquivoContexto(pDirRegras));
    } catch (const TavirError &e) {
        // A file that cannot be read ends here; problems in its content are handled by carregaTxt.
        erroConfiguracao(ccArquivo, e.message());
        return false;
    }
    return carregaTxt(enu);
}

// Follows the same path as carregarContextoTxt but takes a plain text from memory, so neither the
// line-break handling nor the decipher runs.
bool TContextoZET::carregarContextoDeTextoTxt(const QString &pTexto)
{
    const auto acompanhamento = OnMensagemAcompanhamento;
    Clear();
    OnMensagemAcompanhamento = acompanhamento;
    TContextoEnumerator enu;
    enu.loadFromText(pTexto);
    return carregaTxt(enu);
}

QString TContextoZET::textoContextoTxt()
{
    TContextoEnumerator enu;
    QString erro;
    // Writes the name token ahead of the content, where the loader expects it. A writer that
    // returns false ends the build with an exception carrying its text from erro.
    auto secao = [&](const char *aviso, const char *nome, const std::function<bool()> &escritor) {
        notificaMensagem(QString::fromUtf8(aviso));
        ArquivoSendoValidado = QString::fromUtf8(nome);
        enu.add(ArquivoSendoValidado);
        if (!escritor())
            throw ELayoutError(erro);
    };
    auto passo = [](const std::function<void()> &f) {
        f();
        return true;
    };
    secao("> Salvando a configuracao.", "configuração", [&] { return passo([&] { salvarConfiguracaoTxt(enu); }); });
    secao("> Salvando as tabelas de referencia", "tabelas de referencia",
          [&] { return m_tabelasReferencia->salvarTabelasTxt(enu, erro); });
    secao("> Salvando os perfis", "perfil", [&] { return m_perfis->salvarPerfisTxt(enu, erro); });
    secao("> Salvando os blocos", "bloco", [&] { return m_blocos->salvarBlocosTxt(enu, erro); });
    secao("> Salvando o layout", "layout", [&] { return passo([&] { salvarLayoutTxt(enu); }); });
    secao("> Salvando os registros", "registro", [&] { return m_registros->salvarTxt(enu, erro); });
    secao("> Salvando os campos", "campo", [&] { return m_campos->salvarTxt(enu, erro); });
    secao("> Salvando as tabelas", "tabela", [&] { return m_tabelas->salvarTabelasTxt(enu, erro); });
    secao("> Salvando as regras de geração", "regrasgeracao",
          [&] { return m_regrasGeracao->salvarRegrasGeracaoTxt(enu, erro); });
    // The trailer follows the last section. The checksum is taken from the expressions in memory
    // now, so a load that computes another value knows that the stored translations belong to
    // other expressions.
    enu.add(kRegrasConvertidas);
    enu.add(ExpressoesTraduzidas ? QStringLiteral("S") : QStringLiteral("N"));
    enu.add(kChecksumContexto);
    enu.add(checksumContexto());
    return enu.Text();
}

bool TContextoZET::salvarContextoTxt(const QString &pDirRegras)
{
    try {
        // The whole text is built before the file is touched, so a section that cannot be written
        // leaves an existing file as it was.
        const QString texto = textoContextoTxt();
        TContextoEnumerator enu;
        enu.loadFromText(texto);
        enu.saveToFile(arquivoContexto(pDirRegras));
        notificaMensagem(QStringLiteral("> Fim do Processo de Configuração"));
        notificaMensagem(QStringLiteral(" "));
    } catch (const EAbort &) {
        return false;
    } catch (const TavirError &e) {
        erroConfiguracao(ccArquivo, e.message());
        return false;
    } catch (const std::exception &e) {
        erroConfiguracao(ccArquivo, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace tavir
