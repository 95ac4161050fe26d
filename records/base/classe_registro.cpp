/*
 * Turns the declaration tables of the record classes into checked descriptions and creates record
 * objects from them. TClasseRegistro resolves one declaration into fields, maps and key parts that
 * refer to each other by position. TCatalogoClasses builds them all on first use and indexes them
 * by class name and by first record id. A contradiction within the tables throws
 * ERegistroMalDefinido during construction, while disagreements with a layout are only listed, by
 * faltasNoLeiaute.
 */
#include "records/base/classe_registro.h"

#include "records/base/nota.h"
#include "records/base/registro_declarado.h"
#include "records/base/classes_blocos.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"

#include <atomic>

namespace tavir {

namespace {

// A null pointer stands for an absent text and becomes an empty QString.
QString texto(const char16_t *t) { return t ? QString::fromUtf16(t) : QString(); }

// Serials start at 1, which leaves 0 free, and the atomic counter keeps them distinct across
// threads.
quint64 proximaSerie()
{
    static std::atomic<quint64> serie{0};
    return ++serie;
}

[[noreturn]] void falha(const QString &classe, const QString &motivo)
{
    throw ERegistroMalDefinido(QStringLiteral("Classe de registro %1: %2").arg(classe, motivo));
}

} // namespace

// The order of steps matters: the properties of all maps are registered first, then the layout
// names, and only then are the key, locate and header fields looked up, since those may use either
// kind of name.
TClasseRegistro::TClasseRegistro(const TDefinicaoClasse &d)
    : Nome(texto(d.nome)), Base(d.base), Serie(proximaSerie()), Tabela(texto(d.tabela).toUpper()), Prefixo(texto(d.prefixo)),
      DataSet(texto(d.dataset).toUpper()), ClasseDono(texto(d.classeDono)), PropriedadeDono(texto(d.propriedadeDono)),
      Locate(texto(d.locate)), Sql(d.sql), NuloOuVazioDS(d.nuloOuVazioDS),
      CondicaoUpdate(texto(d.condicaoUpdate))
{
    // Ids.front(), used below and by the catalogue, needs at least one map.
    if (d.mapas.empty())
        falha(Nome, QStringLiteral("nenhum mapa de campos."));
    QHash<QString, int> porCampoLeiaute;
    for (const TDefinicaoMapa &dm : d.mapas) {
        Mapa mapa{texto(dm.id), {}};
        // The current map is not in Mapas yet, so a hit is an earlier map with the same id.
        if (indiceMapa(mapa.id) >= 0)
            falha(Nome, QStringLiteral("o registro %1 tem dois mapas.").arg(mapa.id));
        for (const TDefinicaoCampo &dc : dm.campos) {
            const QString propriedade = texto(dc.propriedade);
            // Maps share one field per property: a later map that names it again reuses its
            // position, and only a different type is an error.
            int a = m_porNome.value(propriedade, -1);
            if (a < 0) {
                a = int(Atributos.size());
                Atributos.push_back({propriedade, dc.tipo});
                m_porNome.insert(propriedade, a);
            } else if (Atributos[size_t(a)].tipo != dc.tipo) {
                falha(Nome, QStringLiteral("o campo %1 tem dois tipos.").arg(propriedade));
            }
            const QString nome = texto(dc.nome);
            // insert replaces, so when maps give one layout name to different properties, the last
            // one is kept.
            porCampoLeiaute.insert(nome, a);
            // Prefix "T116" and name "COD_INF_OBS" give "T116_COD_INF_OBS". The pointer is tested,
            // not the text, so a declared empty column stays empty.
            const QString coluna = dc.coluna ? texto(dc.coluna) : Prefixo + QLatin1Char('_') + nome;
            mapa.campos.push_back({nome, coluna, a, dc.nuloForcado, FbValue(texto(dc.valorPadrao)), dc.nuloDoPrincipal,
                                   dc.corte, dc.soBanco});
        }
        Ids.append(mapa.id);
        // A class's name look-ups are kept under its serial and the map's position in 8 bits.
        if (Mapas.size() >= 255)
            falha(Nome, QStringLiteral("mapas demais."));
        Mapas.push_back(std::move(mapa));
    }
    // Layout names reach the same fields as the properties, unless a property has that name.
    for (auto it = porCampoLeiaute.cbegin(); it != porCampoLeiaute.cend(); ++it) {
        if (!m_porNome.contains(it.key()))
            m_porNome.insert(it.key(), it.value());
    }
    // The first map declared decides the kind: id "0200" gives "Lin0200". Reordering the maps
    // changes it, and also the id the catalogue finds the class by.
    Kind = QStringLiteral("Lin") + Ids.front();
    KindZet = zetKindDoTexto(Kind);
    for (const TDefinicaoParteChave &p : d.chave) {
        const int a = indiceAtributo(texto(p.campo));
        if (a < 0)
            falha(Nome, QStringLiteral("a chave usa o campo desconhecido %1.").arg(texto(p.campo)));
        ParteChave parte{a, p.formato, texto(p.picture), p.seNaoNulo, p.textoSempre};
        // A part that counts only while not null follows the first entry of its field.
        for (size_t m = 0; m < Mapas.size() && parte.mapa < 0; ++m) {
            // The break leaves only this loop; the outer one then stops because parte.mapa is no
            // longer negative.
            for (size_t e = 0; e < Mapas[m].campos.size(); ++e) {
                if (Mapas[m].campos[e].atributo == a) {
                    parte.mapa = int(m);
                    parte.entrada = int(e);
                    break;
                }
            }
        }
        Chave.push_back(std::move(parte));
    }
    for (const TDefinicaoCampo &dc : d.colunasInsert) {
        const QString nome = texto(dc.nome);
        // Position -1 means that no object field stands behind the column, so it must not be used
        // to index Atributos. The entry is a forced null without default.
        ColunasInsert.push_back(
            {nome, dc.coluna ? texto(dc.coluna) : Prefixo + QLatin1Char('_') + nome, -1, true, FbValue(QString())});
    }
    // Without a list of its own, the locate uses the key's fields in key order, so Chave must be
    // complete by now.
    if (d.valoresLocate.empty()) {
        for (const ParteChave &p : Chave)
            ValoresLocate.push_back(p.atributo);
    } else {
        for (const char16_t *v : d.valoresLocate) {
            const int a = indiceAtributo(texto(v));
            if (a < 0)
                falha(Nome, QStringLiteral("a localização usa o campo desconhecido %1.").arg(texto(v)));
            ValoresLocate.push_back(a);
        }
    }
    for (const TDefinicaoFilho &f : d.filhos)
        Filhos.push_back({texto(f.propriedade), texto(f.id), f.lista, f.criada});
    // Records of this base are created as TNota, so its header fields are required here, by name
    // and exact type, before a record exists.
    if (Base == TBaseClasse::Nota) {
        for (const auto &[campo, tipo] : TNota::camposCabecalho()) {
            const int a = indiceAtributo(campo);
            if (a < 0 || Atributos[size_t(a)].tipo != tipo)
                falha(Nome, QStringLiteral("falta o campo de cabeçalho %1.").arg(campo));
        }
    }
}

// The key made by fromRawData borrows nome's characters, so it must not be stored; it lives only
// for this look-up. The match is case sensitive, and -1 means unknown.
int TClasseRegistro::indiceAtributo(QStringView nome) const
{
    // Looked up over the caller's characters: a generator asks by name for every row.
    return m_porNome.value(QString::fromRawData(nome.data(), nome.size()), -1);
}

// The position also fits Ids, which receives the ids in the same order.
int TClasseRegistro::indiceMapa(QStringView id) const
{
    for (size_t i = 0; i < Mapas.size(); ++i) {
        if (Mapas[i].id == id)
            return int(i);
    }
    return -1;
}

int TClasseRegistro::indiceFilho(QStringView propriedade) const
{
    for (size_t i = 0; i < Filhos.size(); ++i) {
        if (Filhos[i].propriedade == propriedade)
            return int(i);
    }
    return -1;
}

const TCatalogoClasses &TCatalogoClasses::instancia()
{
    // Built once, on the first call, even with several threads. If a declaration throws, the next
    // call tries again.
    static const TCatalogoClasses catalogo(tabelasDeClasses());
    return catalogo;
}

TCatalogoClasses::TCatalogoClasses(const std::vector<const std::vector<TDefinicaoClasse> *> &tabelas)
{
    for (const auto *tabela : tabelas) {
        for (const TDefinicaoClasse &d : *tabela) {
            auto c = std::make_unique<TClasseRegistro>(d);
            if (m_porNome.contains(c->Nome))
                falha(c->Nome, QStringLiteral("declarada duas vezes."));
            // Only the first map's id is registered and checked; porId does not find a class by
            // the ids of its other maps.
            if (m_porId.contains(c->Ids.front()))
                falha(c->Nome, QStringLiteral("o registro %1 já tem classe.").arg(c->Ids.front()));
            // The indexes hold plain pointers to objects that m_classes owns. Moving the
            // unique_ptr leaves the object in place, but c itself is empty afterwards, so the push
            // comes last.
            m_porNome.insert(c->Nome, c.get());
            m_porId.insert(c->Ids.front(), c.get());
            m_classes.push_back(std::move(c));
        }
    }
    // Owners are checked once all classes are registered, so a class may be declared before its
    // owner.
    for (const auto &c : m_classes) {
        if (!c->ClasseDono.isEmpty() && !m_porNome.contains(c->ClasseDono))
            falha(c->Nome, QStringLiteral("a classe dona %1 não existe.").arg(c->ClasseDono));
    }
}

// Returns nullptr for an unknown name, as porId does for an unknown id.
const TClasseRegistro *TCatalogoClasses::porNome(QStringView nome) const { return m_porNome.value(nome.toString()); }

const TClasseRegistro *TCatalogoClasses::porId(QStringView id) const { return m_porId.value(id.toString()); }

QStringList TCatalogoClasses::faltasNoLeiaute(const TContextoZET &contexto) const
{
    QStringList faltas;
    for (const auto &c : m_classes) {
        for (const TClasseRegistro::Mapa &mapa : c->Mapas) {
            if (!contexto.Registros().getByIdRegistro(mapa.id)) {
                faltas.append(QStringLiteral("O leiaute não tem o registro %1 da classe %2.").arg(mapa.id, c->Nome));
                // One message stands for the whole record; its fields are not looked up.
                continue;
            }
            for (const TClasseRegistro::Campo &campo : mapa.campos) {
                // Control columns exist only in the database, so the layout is not expected to
                // have them.
                if (!campo.soBanco && !contexto.Campos().getCampoByName(mapa.id, campo.nome))
                    faltas.append(QStringLiteral("O registro %1 do leiaute não tem o campo %2 (classe %3).")
                                      .arg(mapa.id, campo.nome, c->Nome));
            }
        }
    }
    return faltas;
}

// Any base other than Nota becomes a TRegistroDeclarado. A new base needs its branch here and in
// criaRegistroDoDataSet, or the same class would give different object types depending on its
// source.
std::unique_ptr<TZetReg> criaRegistroDaLinha(const TClasseRegistro &classe, TZetReg *RegistroPai,
                                             TInterfaceRegistro &InterfaceReg)
{
    if (classe.Base == TBaseClasse::Nota)
        return std::make_unique<TNota>(classe, RegistroPai, InterfaceReg);
    return std::make_unique<TRegistroDeclarado>(classe, RegistroPai, InterfaceReg);
}

std::unique_ptr<TZetReg> criaRegistroDoDataSet(const TClasseRegistro &classe, TZetReg *RegistroPai,
                                               const TDataSet &DataSet)
{
    if (classe.Base == TBaseClasse::Nota)
        return std::make_unique<TNota>(classe, RegistroPai, DataSet);
    return std::make_unique<TRegistroDeclarado>(classe, RegistroPai, DataSet);
}

} // namespace tavir
