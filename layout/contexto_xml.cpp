// The authoring path of the layout context: loading it from the ten layout XML files, writing it
// back to them, and turning the rules around to the fields and record types they criticise.

#include "layout/contexto_zet.h"

#include "layout/arquivos_xml.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_xml_p.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "layout/tabela.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "rules/validator_utils.h"
#include "util/file_routines.h"
#include "util/text_routines.h"

#include <QFileInfo>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace tavir {

namespace {

// The class name of an exception without its namespace, for the critique of a failed XML read.
QString nomeClasse(const std::exception &e)
{
    int estado = 0;
    char *nome = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &estado);
    // When the name cannot be demangled, the raw type name serves instead.
    QString texto = QString::fromLatin1(estado == 0 && nome ? nome : typeid(e).name());
    // The demangler allocates its result with malloc, hence free; a null pointer does no harm
    // here.
    std::free(nome);
    // "tavir::ELayoutError" is cut after the last "::" and gives "ELayoutError"; a name without a
    // namespace stays whole.
    const qsizetype fim = texto.lastIndexOf(QStringLiteral("::"));
    return fim < 0 ? texto : texto.mid(fim + 2);
}

// Joining puts CR LF between the lines only, so the last one gets its own; an empty list writes a
// single CR LF.
void gravaLinhas(const QStringList &linhas, const QString &arquivo)
{
    gravaArquivoTexto(linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), arquivo);
}

} // namespace

// Parses the text held for one file type into pXML. A false result means that the problem has
// already been reported, so callers just give up. An abort passes through to them.
bool TContextoZET::carregarArquivoXML(TTipoArquivo pTipoArquivo, QDomDocument &pXML)
{
    try {
        const TArquivosXML &arquivos = TArquivosXML::obtemInstancia();
        const QString texto = arquivos.textoXML(pTipoArquivo);
        // An empty text counts as success and leaves pXML untouched, so the readers must cope with
        // a document without elements.
        if (texto.isEmpty())
            return true;
        if (FlagLog == QLatin1String("Y"))
            Log(QStringLiteral("-->Acessando o link ") + arquivos.DiretorioXML());
        internal::ErroXML erro;
        bool carregado = internal::analisaXML(texto, pXML, erro);
        if (!carregado) {
            // The text was read deciphered; a plain file parses from the file itself.
            QString doArquivo;
            try {
                doArquivo = lerArquivoTexto(arquivos.nomeArquivoXML(pTipoArquivo));
            } catch (const TavirError &e) {
                // The read error replaces the parse error, and because doArquivo stays empty, no
                // second parse is tried and this message is the one reported.
                erro = internal::ErroXML{0, e.message(), 0, 0};
            }
            // An empty file skips the parse too, which keeps the error of the first attempt.
            carregado = !doArquivo.isEmpty() && internal::analisaXML(doArquivo, pXML, erro);
        }
        if (!carregado) {
            erroConfiguracao(ccArquivo, QStringLiteral("Arquivo de configuração inválido.\r\n Numero do Erro: %1\r\n "
                                                       "Descricao: %2 Linha: %3 Coluna: %4")
                                            .arg(erro.codigo)
                                            .arg(erro.descricao)
                                            .arg(erro.linha)
                                            .arg(erro.coluna));
            return false;
        }
        if (FlagLog == QLatin1String("Y"))
            Log(QStringLiteral("-->Acesso do link ") + arquivos.DiretorioXML() + QStringLiteral(" com sucesso."));
        return true;
    } catch (const EAbort &) {
        // An abort request is no fault of the file; the load gives up without a critique.
        throw;
    } catch (const std::exception &e) {
        erroConfiguracao(ccArquivo, QStringLiteral("->Classe: ") + nomeClasse(e) + QStringLiteral(",mensagem : ") +
                                        mensagemDe(e));
        return false;
    }
}

// Takes the parameters by position, in the order configuracaoXML writes them, and ignores their
// ids. A document without the parametros path leaves the current values unchanged. During a full
// load carregaXML calls this twice, so it must bear repetition.
void TContextoZET::leConfiguracaoXML(const QDomDocument &pXML)
{
    const QList<QDomElement> encontrados = internal::elementosPorCaminho(
        pXML, {QStringLiteral("configuracao"), QStringLiteral("componentes"), QStringLiteral("validador"),
               QStringLiteral("parametros")});
    if (!encontrados.isEmpty()) {
        const QDomElement parametros = encontrados.first();
        // The validator's version is not a parameter; it is the text of the element just before
        // parametros.
        VersaoValidador = obtemTextoNoXML(parametros.previousSiblingElement());
        const QList<QDomElement> p = internal::filhos(parametros);
        // A position beyond the list yields an empty text, so a file with fewer parameters causes
        // no access outside it.
        auto valor = [&p](int i) { return i < p.size() ? p[i].attribute(QStringLiteral("valor")) : QString(); };
        // Reading starts at index 1, the parameter written with id 2; the first one, which
        // configuracaoXML writes as a fixed "50", is not used.
        QtdLista = textoParaInteiro(valor(1));
        FlagRef = valor(2);
        // A path that is already set wins over the one in the file. carregaXML relies on this when
        // it presets CamRef to the tabelas.xml of the rules directory.
        if (CamRef.isEmpty())
            CamRef = valor(3);
        DataIncio = textoParaData(valor(4));
        FlagAtualizarXML = valor(5);
        VersaoXML = valor(6);
        CaminhoLocalXML = valor(7);
        VersaoMinZetXML = valor(8);
        VersaoMinPrumoXML = valor(9);
    }
    atualizaIndiceCOP();
    // Called on each read of the configuration, thus twice in a full load.
    if (OnAposLerArquivo)
        OnAposLerArquivo(taConfiguracao);
}

// Reads the id and the first three child elements by position: version, description, separator.
// The order must match layoutXML, because the element names are not looked at. A document without
// a layout element changes nothing.
void TContextoZET::leLayoutXML(const QDomDocument &pXML)
{
    const QList<QDomElement> encontrados = internal::elementosPorCaminho(pXML, {QStringLiteral("layout")});
    if (encontrados.isEmpty())
        return;
    const QDomElement layout = encontrados.first();
    const QList<QDomElement> f = internal::filhos(layout);
    auto filho = [&f](int i) { return i < f.size() ? obtemTextoNoXML(f[i]) : QString(); };
    // The id is whatever the first attribute holds, so another attribute placed before it would be
    // taken instead.
    IdLayout = tiraEspacos(internal::primeiroAtributo(layout));
    VersaoLayout = tiraEspacos(filho(0));
    SeparadorLayout = tiraEspacos(filho(2));
    // An empty separator falls back to "|", so the layout does not end up without one when loaded
    // from XML.
    if (SeparadorLayout.isEmpty())
        SeparadorLayout = QStringLiteral("|");
    DescricaoLayout = filho(1);
}

// Returns the lines up to the end of componentes and leaves the configuracao element open. In
// salvarContextoXML the list goes on to salvarTabelas before it is written to the file.
QStringList TContextoZET::configuracaoXML() const
{
    using internal::atributoXML;
    QStringList l = {internal::declaracaoXML(), QStringLiteral("<configuracao>"), QStringLiteral("<componentes>"),
                     QStringLiteral("   <validador>"),
                     QStringLiteral("     <Versao>%1</Versao>").arg(atributoXML(VersaoValidador)),
                     QStringLiteral("     <parametros>")};
    // The order is what leConfiguracaoXML depends on, since it reads the values by index. A new
    // value belongs at the end, and the loop's limit of 10 must grow with the list.
    const QString valores[] = {QStringLiteral("50"), QString::number(QtdLista), FlagRef, CamRef,
                               format::formatDate(DataIncio), FlagAtualizarXML, VersaoXML, CaminhoLocalXML,
                               VersaoMinZetXML, VersaoMinPrumoXML};
    const char *const descricoes[] = {"N nao atualiza Y atualiza",
                                      "Versao do XML obs:na atualizacao da versao devesse atualizar novamente o XML",
                                      "Nome do repositorio do XML no cliente",
                                      "Versao minima do ZET que pode utilizar este layout",
                                      "Versao minima do PRUMO que pode utilizar este layout"};
    for (int i = 0; i < 10; ++i) {
        QString linha = QStringLiteral("       <parametro id=\"%1\" valor=\"%2\"").arg(i + 1).arg(atributoXML(valores[i]));
        // Only the last five parameters have a description, shifted by five: i = 6 writes id 7
        // with VersaoXML and takes descricoes[1].
        if (i >= 5)
            linha += QStringLiteral(" dsc=\"%1\"").arg(QString::fromLatin1(descricoes[i - 5]));
        l << linha + QStringLiteral("/>");
    }
    l << QStringLiteral("     </parametros>") << QStringLiteral("   </validador>") << QStringLiteral("</componentes>");
    return l;
}

// The children version, description and separator must stay first and in this order for
// leLayoutXML. The registroabertura element is written with a fixed 1 and is not read back there.
QStringList TContextoZET::layoutXML() const
{
    using internal::elementoXML;
    return {internal::declaracaoXML(),
            QStringLiteral("<layouts>"),
            QStringLiteral("  <layout id=\"%1\">").arg(internal::atributoXML(IdLayout)),
            elementoXML(4, "versao", VersaoLayout),
            elementoXML(4, "descricao", DescricaoLayout),
            elementoXML(4, "separador", SeparadorLayout),
            QStringLiteral("    <registroabertura>1</registroabertura>"),
            QStringLiteral("  </layout>"),
            QStringLiteral("</layouts>")};
}

// Loads the parts one after another: the configuration, an optional update, the configuration
// again with the reference tables, then the parts listed in the array. The first part that fails
// ends the load with false. Exceptions from the interruption checks or the readers pass to
// carregarContexto, which turns them into a result.
bool TContextoZET::carregaXML(const QString &pDirRegras)
{
    TArquivosXML &arquivos = TArquivosXML::obtemInstancia();
    QString erro;
    // One part: its file into a document, then its reader; a failure ends the load.
    auto parte = [&](TTipoArquivo tipo, const char *nome, const std::function<bool(const QDomDocument &)> &leitor) {
        // Checking at the start of each part lets the user's request to stop take effect between
        // two files.
        verificaInterrupcao();
        ArquivoSendoValidado = QString::fromUtf8(nome);
        QDomDocument documento;
        if (!carregarArquivoXML(tipo, documento))
            return false;
        // The text is shared by the parts, so it is emptied first; otherwise a reader failing
        // without a message could have an older one reported for it.
        erro.clear();
        if (!leitor(documento)) {
            if (!erro.isEmpty())
                erroConfiguracao(ccArquivo, erro);
            return false;
        }
        return true;
    };

    m_erros.Clear();
    arquivos.lerArquivos(pDirRegras);
    notificaMensagem(QStringLiteral("> Carregando a pagina configuracao.xml no sitio da Vesmarque."));
    // This first pass only obtains the parameters, because FlagAtualizarXML and the paths for the
    // update come from them.
    if (!parte(taConfiguracao, "configuração", [&](const QDomDocument &xml) {
            // Set before the read, since leConfiguracaoXML fills CamRef only when it is empty.
            // With no file to validate, the tables of the rules directory therefore take
            // precedence over the path in the configuration.
            if (ArquivoValidar.isEmpty())
                CamRef = LinkXML + QStringLiteral("/tabelas.xml");
            leConfiguracaoXML(xml);
            return true;
        }))
        return false;

    // With any value other than "Y" the update is skipped and the load goes on with the files
    // already read.
    if (FlagAtualizarXML == QLatin1String("Y")) {
        ArquivoSendoValidado = QStringLiteral("atualização");
        TDownLoadXML copias(VersaoXML, LinkXML, CaminhoAplicacao + QLatin1Char('/') + CaminhoLocalXML);
        notificaMensagem(QStringLiteral("> Verificando atualizações dos parametros."));
        QString resultado;
        copias.UpdateFileXML(resultado);
        // Only the answer "Y" counts as success; any other one is reported and ends the load.
        if (resultado != QLatin1String("Y")) {
            erroConfiguracao(ccArquivo, QStringLiteral("-- Problemas na atualização. Verificar conectividade com o "
                                                       "sitio da Vesmarque."));
            return false;
        }
        notificaMensagem(QStringLiteral("> Atualização verificada com sucesso."));
    }

    // The configuration is read again after the update step, and the same document then supplies
    // the reference tables. The part's name changes in between, so that an error in the tables is
    // not recorded under the configuration.
    if (!parte(taConfiguracao, "configuração", [&](const QDomDocument &xml) {
            leConfiguracaoXML(xml);
            ArquivoSendoValidado = QStringLiteral("tabela referência");
            return m_tabelasReferencia->carregarTabelas(xml, erro);
        }))
        return false;
    if (OnAposLerArquivo)
        OnAposLerArquivo(taTabelaReferencia);

    // One entry for each remaining part. A null aviso means that no progress message is shown, and
    // the order of the array is the order of loading.
    struct Parte
    {
        TTipoArquivo tipo;
        const char *aviso;
        const char *nome;
        std::function<bool(const QDomDocument &)> leitor;
    };
    const Parte partes[] = {
        {taPerfil, "> Carregando a pagina perfis.xml no sitio da Vesmarque.", "perfil",
         [&](const QDomDocument &xml) { return m_perfis->carregarPerfis(xml, erro); }},
        {taBloco, "> Carregando a pagina blocos.xml no sitio da Vesmarque.", "bloco",
         [&](const QDomDocument &xml) { return m_blocos->carregarBlocos(xml, erro); }},
        {taLayout, nullptr, "layout",
         [&](const QDomDocument &xml) {
             leLayoutXML(xml);
             return true;
         }},
        {taRegistro, nullptr, "registro",
         [&](const QDomDocument &xml) {
             if (!m_registros->carregarXML(xml, erro))
                 return false;
             // Built as soon as the record types are there and before the field entry runs, as in
             // carregaSecoesTxt.
             m_matrizOrdem->constroiMatriz(*m_registros);
             return true;
         }},
        {taCampo, nullptr, "campo", [&](const QDomDocument &xml) { return m_campos->carregarXML(xml, erro); }},
        {taTabelas, nullptr, "tabela",
         [&](const QDomDocument &xml) {
             if (!m_tabelas->carregarTabelas(xml, erro))
                 return false;
             // Table problems are recorded but do not fail the part; they show in the error count
             // that gives the final result.
             verificaTabelas();
             return true;
         }},
        {taRegrasGeracao, nullptr, "regrasgeracao",
         [&](const QDomDocument &xml) { return m_regrasGeracao->carregarRegrasGeracao(xml, erro); }},
    };
    for (const Parte &p : partes) {
        if (p.aviso)
            notificaMensagem(QString::fromUtf8(p.aviso));
        if (!parte(p.tipo, p.nome, p.leitor))
            return false;
        // Called only after the part's reader has succeeded, so a listener finds the data of that
        // type in place.
        if (OnAposLerArquivo)
            OnAposLerArquivo(p.tipo);
    }

    verificaInterrupcao();
    // These updates wait until all parts are loaded and run in the same order as in carregaTxt,
    // with the runtime context rebuilt last.
    m_registros->atualizaPerfisRegistros();
    m_registros->atualizaQuebraArupadoresAssociados();
    reconstroiContextoRunTime();
    notificaMensagem(QStringLiteral("> Fim do Processo de Configuração"));
    notificaMensagem(QStringLiteral(" "));
    // This path has no stored checksum that could confirm translations, so the expressions count
    // as untranslated.
    ExpressoesTraduzidas = false;
    return m_erros.Count(ccTodos) == 0;
}

// Prepares the context for a load from a directory and turns each outcome into a bool. An abort
// gives false without a new error, while other standard exceptions are recorded first.
bool TContextoZET::carregarContexto(const QString &pDirRegras)
{
    // Clear runs between saving and restoring the callback, so the messages of the new load still
    // reach the caller.
    const auto acompanhamento = OnMensagemAcompanhamento;
    Clear();
    OnMensagemAcompanhamento = acompanhamento;
    const QString dir = AppPaths::normalizeSeparators(pDirRegras);
    if (!QFileInfo(dir).isDir()) {
        // No part is being read at this point, so the name of an earlier one must not remain
        // beside the error.
        ArquivoSendoValidado.clear();
        erroConfiguracao(ccArquivo, QStringLiteral("Diretório inexistente: \"%1\"").arg(pDirRegras));
        return false;
    }
    CaminhoAplicacao = AppPaths::programDir();
    FlagLog = QStringLiteral("N");
    LinkXML = dir;
    // The empty ArquivoValidar has an effect later: it is what makes carregaXML point CamRef to
    // the tables in this directory.
    ArquivoValidar.clear();
    ArquivoErro.clear();
    ArquivoLog.clear();
    try {
        return carregaXML(dir);
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        ArquivoSendoValidado.clear();
        erroConfiguracao(ccArquivo, QStringLiteral("Erro durante carga do contexto: \"%1\"").arg(mensagemDe(e)));
        return false;
    }
}

// Reads just the configuration and the layout parts. Only the errors and some paths are reset
// here, as Clear is not called, so lists loaded earlier stay in the context. For the same reason a
// CamRef that is already set is kept by leConfiguracaoXML.
bool TContextoZET::carregarApenasConfiguracaoXML(const QString &pDirRegras)
{
    m_erros.Clear();
    ArquivoValidar.clear();
    ArquivoErro.clear();
    ArquivoLog.clear();
    LinkXML.clear();
    FlagLog = QStringLiteral("N");
    CaminhoAplicacao = AppPaths::programDir();
    try {
        TArquivosXML &arquivos = TArquivosXML::obtemInstancia();
        // Only the two files that are needed are read, whereas carregaXML has the whole set read
        // at once.
        arquivos.lerArquivo(pDirRegras, taConfiguracao);
        arquivos.lerArquivo(pDirRegras, taLayout);
        notificaMensagem(QStringLiteral("> Carregando a pagina configuracao.xml no sitio da Vesmarque."));
        ArquivoSendoValidado = QStringLiteral("configuração");
        QDomDocument configuracao;
        if (!carregarArquivoXML(taConfiguracao, configuracao))
            return false;
        leConfiguracaoXML(configuracao);
        ArquivoSendoValidado = QStringLiteral("layout");
        QDomDocument layout;
        if (!carregarArquivoXML(taLayout, layout))
            return false;
        leLayoutXML(layout);
        // The callback for the configuration has already been made inside leConfiguracaoXML;
        // leLayoutXML makes none, so the one for the layout is made here.
        if (OnAposLerArquivo)
            OnAposLerArquivo(taLayout);
        notificaMensagem(QStringLiteral("> Fim do Processo de Configuração"));
        notificaMensagem(QStringLiteral(" "));
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        ArquivoSendoValidado.clear();
        erroConfiguracao(ccArquivo, QStringLiteral("Erro durante carga do contexto: \"%1\"").arg(mensagemDe(e)));
        return false;
    }
    ExpressoesTraduzidas = false;
    return m_erros.Count(ccTodos) == 0;
}

// Writes the context as XML files into one directory. The configuration and the reference tables
// are prepared together before anything is written; each later file is written as soon as its
// lines are ready. A failure in a later part therefore leaves the earlier files already replaced.
bool TContextoZET::salvarContextoXML(const QString &pDirRegras)
{
    ArquivoValidar.clear();
    ArquivoErro.clear();
    ArquivoLog.clear();
    CaminhoAplicacao = AppPaths::programDir();
    // Here LinkXML ends with a slash because the file names are appended to it directly, while
    // carregarContexto stores it without one.
    LinkXML = AppPaths::normalizeSeparators(pDirRegras) + QLatin1Char('/');
    FlagLog = QStringLiteral("N");
    try {
        QString erro;
        // Turns a false result into an exception carrying erro. The writer runs while the argument
        // is evaluated, so its message is already there when the exception is built.
        auto falhou = [&](bool ok) {
            if (!ok)
                throw ELayoutError(erro);
        };
        notificaMensagem(QStringLiteral("> Salvando a pagina configuracao.xml."));
        ArquivoSendoValidado = QStringLiteral("configuração");
        QStringList configuracao = configuracaoXML();
        ArquivoSendoValidado = QStringLiteral("tabela referência");
        QStringList tabelas;
        // salvarTabelas works on both lists, so neither may be written before it has succeeded. At
        // this point the directory has not been created either.
        falhou(m_tabelasReferencia->salvarTabelas(configuracao, tabelas, erro));
        criaDiretorio(LinkXML);
        gravaLinhas(configuracao, LinkXML + QStringLiteral("configuracao.xml"));
        gravaLinhas(tabelas, LinkXML + QStringLiteral("tabelas.xml"));

        // Sets the part's name before its writer runs, so that an error is recorded under that
        // part, and writes the file only when the writer succeeded.
        auto parte = [&](const char *aviso, const char *nome, const char *arquivo,
                         const std::function<bool(QStringList &)> &escritor) {
            if (aviso)
                notificaMensagem(QString::fromUtf8(aviso));
            ArquivoSendoValidado = QString::fromUtf8(nome);
            QStringList linhas;
            falhou(escritor(linhas));
            gravaLinhas(linhas, LinkXML + QString::fromLatin1(arquivo));
        };
        parte("> Salvando a pagina perfis.xml", "perfil", "perfil.xml",
              [&](QStringList &l) { return m_perfis->salvarPerfis(l, erro); });
        parte("> Salvando a pagina blocos.xml", "bloco", "bloco.xml",
              [&](QStringList &l) { return m_blocos->salvarBlocos(l, erro); });
        parte(nullptr, "layout", "layout.xml", [&](QStringList &l) {
            l = layoutXML();
            return true;
        });
        parte(nullptr, "registro", "registro.xml", [&](QStringList &l) { return m_registros->salvarXML(l, erro); });
        parte(nullptr, "campo", "campo.xml", [&](QStringList &l) { return m_campos->salvarXML(l, erro); });
        parte(nullptr, "tabela", "tabela.xml", [&](QStringList &l) { return m_tabelas->salvarTabelas(l, erro); });
        parte(nullptr, "regrasgeracao", "regrasgeracao.xml",
              [&](QStringList &l) { return m_regrasGeracao->salvarRegrasGeracao(l, erro); });
        notificaMensagem(QStringLiteral("> Fim do Processo de Configuração"));
        notificaMensagem(QStringLiteral(" "));
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        erroConfiguracao(ccArquivo, mensagemDe(e));
        return false;
    }
    return true;
}

// Moves each rule to the field or record type it criticises and makes its critique ids point back
// to where it came from. A rule of field X in record R1 that criticises field Y of R2 ends up at Y
// with IdRegistroCritica R1, IdCampoCritica X and IdCampoRegra Y. Running it again on that rule
// returns it to X, with R2 and Y as its critique.
void TContextoZET::inverteExpressosRegra()
{
    // The conditions of this object are emptied before they are refilled, so the loops take their
    // rules from a copy.
    TContextoZET copia;
    copia.Assign(*this);

    // Creates the function and the condition when a field receives its first rule, since a
    // criticised field may have had neither. Fields that receive nothing are left without new
    // objects.
    auto condicaoDe = [](TCampoZET *campo) {
        if (!campo->Funcao())
            campo->setFuncao(std::make_unique<TFuncaoCampoZET>(campo));
        if (!campo->Funcao()->Condicao())
            campo->Funcao()->setCondicao(std::make_unique<TCondicao>());
        return campo->Funcao()->Condicao();
    };
    // Must come after the copy was made and before the first rule is added; otherwise rules would
    // be lost or would stand beside their old versions.
    m_campos->limpaCondicoesCampos();
    const TCamposZET &camposCopia = copia.Campos();
    for (int i = 0; i < camposCopia.Count(); ++i) {
        const TCampoZET *origem = camposCopia.getCampoZET(i);
        const TCondicao *condicao = origem->Funcao() ? origem->Funcao()->Condicao() : nullptr;
        if (!condicao)
            continue;
        for (int r = 0; r < condicao->Count(); ++r) {
            const TRegra *regra = condicao->getItem(r);
            TCampoZET *criticado = m_campos->getCampoByName(regra->IdRegistroCritica, regra->IdCampoCritica);
            std::unique_ptr<TRegra> clone = regra->Clone();
            TCampoZET *destino = criticado;
            if (criticado) {
                clone->IdRegistroCritica = origem->IdRegistro();
                clone->IdCampoCritica = origem->Nome();
                clone->IdCampoRegra = criticado->Nome();
            } else {
                // A rule whose critique names no existing field stays where it was, with its ids
                // unchanged. The index i fits both lists because the copy has the same fields in
                // the same order.
                destino = m_campos->getCampoZET(i);
            }
            condicaoDe(destino)->addRegra(std::move(clone));
        }
    }

    m_registros->limpaCondicoesRegistros();
    const TRegistrosZET &registrosCopia = copia.Registros();
    for (int i = 0; i < registrosCopia.Count(); ++i) {
        const TRegistroZET *origem = registrosCopia.getRegistro(i);
        // The break condition is handled first and the obligation condition second. A rule keeps
        // its kind: it moves to the condition of the same kind in the target record type.
        for (const bool obrigatoria : {false, true}) {
            const TCondicao *condicao = obrigatoria ? origem->CondicaoRegistroObrigatorio() : origem->CondicaoQuebra();
            if (!condicao)
                continue;
            for (int r = 0; r < condicao->Count(); ++r) {
                const TRegra *regra = condicao->getItem(r);
                TRegistroZET *criticado = m_registros->getByIdRegistro(regra->IdRegistroCritica);
                std::unique_ptr<TRegra> clone = regra->Clone();
                TRegistroZET *destino = criticado;
                if (criticado) {
                    clone->IdRegistroCritica = origem->Id();
                    // The two field ids trade places. A break rule of R1 reported on field Y of
                    // R2, with X in IdCampoRegra, goes to R2 naming R1 and X, and keeps Y in
                    // IdCampoRegra for the way back.
                    std::swap(clone->IdCampoCritica, clone->IdCampoRegra);
                } else {
                    // Without a matching record type the rule returns to its own, at the same
                    // index in the list that was copied.
                    destino = m_registros->getRegistro(i);
                }
                // Only the condition about to receive the rule is created, so a record type
                // without rules of a kind is not given an empty condition here.
                if (obrigatoria && !destino->CondicaoRegistroObrigatorio())
                    destino->setCondicaoRegistroObrigatorio(std::make_unique<TCondicao>());
                if (!obrigatoria && !destino->CondicaoQuebra())
                    destino->setCondicaoQuebra(std::make_unique<TCondicao>());
                (obrigatoria ? destino->CondicaoRegistroObrigatorio() : destino->CondicaoQuebra())
                    ->addRegra(std::move(clone));
            }
        }
    }
}

} // namespace tavir
