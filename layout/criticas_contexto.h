#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

//! Kind of a configuration critique; ccTodos only asks for all of them.
enum TTipoCriticaContexto { ccTodos = 0, ccArquivo = 1, ccExpressao = 2 };

//! One configuration error of a layout context.
class TCriticaContexto
{
public:
    TCriticaContexto(TTipoCriticaContexto pTipo, const QString &pMensagem, const QString &pArquivo);

    //! The error text.
    QString Mensagem;
    //! The part of the layout being read when it was found.
    QString Arquivo;
    //! Error in a layout file or in a rule expression.
    TTipoCriticaContexto Tipo;
};

//! The configuration errors found while loading or checking a layout context; a context with
//! any entry is not validated.
class TCriticasContexto
{
public:
    TCriticasContexto() = default;
    ~TCriticasContexto();
    TCriticasContexto(const TCriticasContexto &) = delete;
    TCriticasContexto &operator=(const TCriticasContexto &) = delete;

    //! Appends an entry; returns its index.
    int addCritica(TTipoCriticaContexto pTipo, const QString &pMensagem, const QString &pArquivo);
    //! All entries (ccTodos), the expression entries, or the file entries (all the others).
    int Count(TTipoCriticaContexto pTipo = ccTodos) const;
    //! The entry at Index, or nullptr outside the list.
    TCriticaContexto *getItem(int Index) const;
    //! Destroys every entry.
    void Clear();
    //! Clears, then copies every entry of Source.
    void assign(const TCriticasContexto &Source);
    //! One line per entry: file + ": " + message.
    void recuperaCriticas(QStringList &pList) const;

    //! How many entries a grid shows at most.
    int LimiteExibicao = 10000;

private:
    std::vector<std::unique_ptr<TCriticaContexto>> m_criticas;
    int m_totalErrosExpressao = 0;
};

} // namespace tavir
