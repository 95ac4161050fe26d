#pragma once

#include "layout/contexto_zet.h"

#include <QDomDocument>
#include <QString>

#include <array>

namespace tavir {

//! The texts of the ten layout XML files of a source folder, read once per program run.
class TArquivosXML
{
public:
    //! The single instance.
    static TArquivosXML &obtemInstancia();

    //! The folder the texts were read from.
    const QString &DiretorioXML() const { return m_diretorio; }
    //! The file name of a kind, such as "campo.xml".
    static QString nomeArquivo(TTipoArquivo pTipo);

    //! Reads (deciphering) every file of pDir that exists, unless a folder was read already.
    void lerArquivos(const QString &pDir);
    //! Reads (deciphering) the one file of that kind when it exists.
    void lerArquivo(const QString &pDir, TTipoArquivo pTipo);
    //! As lerArquivos, reading each file as plain text.
    void lerArquivosDescriptografados(const QString &pDir);
    //! The text of a kind; empty when it was not read.
    QString textoXML(TTipoArquivo pTipo) const { return m_textos[pTipo]; }
    //! DiretorioXML + "/" + the kind's file name.
    QString nomeArquivoXML(TTipoArquivo pTipo) const;
    //! Writes every non-empty text to pDir under its file name.
    void salvarArquivos(const QString &pDir) const;
    //! Enciphers in place each of the ten files of pDir (or of DiretorioXML) that exists; raises
    //! ELayoutError when no folder is known.
    void criptografaArquivos(const QString &pDir);
    //! Forgets the folder and the texts.
    void clear();

private:
    TArquivosXML() = default;
    void le(const QString &pDir, bool pDecifrar);

    QString m_diretorio;
    std::array<QString, 10> m_textos;
};

//! Keeps the local copies of the layout XML files current with their source folder.
class TDownLoadXML
{
public:
    //! The rules version, the source folder and the local folder.
    TDownLoadXML(const QString &versao, const QString &camWeb, const QString &camLocal);

    //! "Y" when the local copies are current or were refreshed, "N" otherwise (see Error).
    void UpdateFileXML(QString &result);
    //! Restores the copy of pFileXML, loads it into pXML and removes the restored file.
    bool getXMLLocal(const QString &pFileXML, QDomDocument &pXML);
    //! The name of the copy of a file: its name cut after the first "." and followed by "CAS".
    static QString nomeCopia(const QString &pArquivo);

    //! The last error text; empty when none.
    QString Error;

private:
    void baixarArquivosXML(QString &result);
    bool carregaXML(const QString &pCaminho, QDomDocument &pXML);

    QString m_versao;
    QString m_camWeb;
    QString m_camLocal;
};

namespace internal {

//! The parse error of an XML text, as the layout loaders report it.
struct ErroXML
{
    int codigo = 0;
    QString descricao;
    int linha = 0;
    int coluna = 0;
};

//! Parses the text into the document; false with the parser's error.
bool analisaXML(const QString &pTexto, QDomDocument &pXML, ErroXML &pErro);

} // namespace internal

} // namespace tavir
