/*
 * Turns lists of compiled expression nodes into the layout file's token stream and back. Numeric
 * node codes tie the two directions together: a table gives the class name for a code and a
 * factory builds the empty node for it. Reading takes the count, then for each node its code,
 * builds the node, lets it read its own block and adds it to the list; once the whole list is in,
 * a check refuses operands outside it and circular dependencies. Writing puts out the same
 * sequence, so a change to one side needs the same change to the other.
 */
#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"

#include <array>

namespace tavir {

namespace {

// The node codes of the layout file, in code order; a class is written with its first code.
constexpr std::array<const char *, 66> kClasses = {
    "TExpFz", "TExpFz_OpUnaria", "TExpFz_OpUnaria", "TExpFz_NOT", "TExpFz_OpBinaria", "TExpFz_OR", "TExpFz_AND",
    "TExpFz_R", "TExpFz_Req", "TExpFz_Rgt", "TExpFz_Rlt", "TExpFz_Rge", "TExpFz_Rle", "TExpFz_Rne", "TExpFz_Rin",
    "TExpFz_Rni", "TExpFz_E", "TExpFz_Eads", "TExpFz_Eadn", "TExpFz_Esb", "TExpFz_T", "TExpFz_Tmu", "TExpFz_Tdv",
    "TExpFz_Fator", "TExpFz_Fator_RegCmp", "TExpFz_Fator_RegYmd", "TExpFz_Fator_Cop", "TExpFz_Fator_RegCmp_ExpNull",
    "TExpFz_Fator_Soma", "TExpFz_Fator_Previous", "TExpFz_Fator_RegChv", "TExpFz_Fator_Grupo",
    "TExpFz_Fator_GrupoMax", "TExpFz_Fator_Grupomin", "TExpFz_Fator_Factor", "TExpFz_Fator_Iif", "TExpFz_Fator_Case",
    "TExpFz_Cnt", "TExpFz_Fator_Alfa", "TExpFz_Fator_Substr", "TExpFz_Fator_Percentual", "TExpFz_Fator_Doc",
    "TExpFz_Fator_Perfil", "TExpFz_Fator_Validacao", "TExpFz_Fator_LinFile", "TExpFz_Fator_Null",
    "TExpFz_Fator_DifDfi", "TExpFz_Fator_LinReg", "TExpFz_Fator_LinBlc", "TExpFz_Fator_Tolerance",
    "TExpFz_Fator_Prorate", "TExpFz_Fator_IsNull", "TExpFz_Fator_IsNumber", "TExpFz_Fator_Number",
    "TExpFz_Fator_Year", "TExpFz_Fator_Month", "TExpFz_Fator_Day", "TExpFz_Fator_YearMonth",
    "TExpFz_Fator_MonthYear", "TExpFz_Fator_UfMun", "TExpFz_Fator_Trim", "TExpFz_Fator_RegMulti",
    "TExpFz_Fator_RecDadoApp", "TExpFz_Fator_RecDadoAppPar", "TExpFz_Fator_Precision", "TExpFz_Fator_DateAtu_YMD",
};

template <class No>
std::unique_ptr<TExpFz> novo(TExpFzs *pOwner)
{
    // The node starts with an empty text; its carregaTxt or Assign must fill it before the list
    // can key the node by it.
    return std::make_unique<No>(pOwner, QString());
}

} // namespace

QString nomeClasseNo(int pCodigo)
{
    // Codes outside 0 to 65 fall back to entry 0, so -1 and 66 both give "TExpFz", the class that
    // fabricaNo builds for them.
    if (pCodigo < 0 || pCodigo >= static_cast<int>(kClasses.size()))
        pCodigo = 0;
    return QString::fromLatin1(kClasses[pCodigo]);
}

// The cases must stay in step with kClasses and with each class's codigo(): a node is saved under
// codigo() and rebuilt through this switch, and TExpFzs::Assign copies nodes through it too, so a
// mismatch would change a node's class.
std::unique_ptr<TExpFz> fabricaNo(int pCodigo, TExpFzs *pOwner)
{
    switch (pCodigo) {
    // Both codes build a class whose codigo() is 1, so a node read with code 2 is written back
    // with code 1.
    case 1:
    case 2: return novo<TExpFz_OpUnaria>(pOwner);
    case 3: return novo<TExpFz_NOT>(pOwner);
    case 4: return novo<TExpFz_OpBinaria>(pOwner);
    case 5: return novo<TExpFz_OR>(pOwner);
    case 6: return novo<TExpFz_AND>(pOwner);
    case 7: return novo<TExpFz_R>(pOwner);
    case 8: return novo<TExpFz_Req>(pOwner);
    case 9: return novo<TExpFz_Rgt>(pOwner);
    case 10: return novo<TExpFz_Rlt>(pOwner);
    case 11: return novo<TExpFz_Rge>(pOwner);
    case 12: return novo<TExpFz_Rle>(pOwner);
    case 13: return novo<TExpFz_Rne>(pOwner);
    case 14: return novo<TExpFz_Rin>(pOwner);
    case 15: return novo<TExpFz_Rni>(pOwner);
    case 16: return novo<TExpFz_E>(pOwner);
    case 17: return novo<TExpFz_Eads>(pOwner);
    case 18: return novo<TExpFz_Eadn>(pOwner);
    case 19: return novo<TExpFz_Esb>(pOwner);
    case 20: return novo<TExpFz_T>(pOwner);
    case 21: return novo<TExpFz_Tmu>(pOwner);
    case 22: return novo<TExpFz_Tdv>(pOwner);
    case 23: return novo<TExpFz_Fator>(pOwner);
    case 24: return novo<TExpFz_Fator_RegCmp>(pOwner);
    case 25: return novo<TExpFz_Fator_RegYmd>(pOwner);
    case 26: return novo<TExpFz_Fator_Cop>(pOwner);
    case 27: return novo<TExpFz_Fator_RegCmp_ExpNull>(pOwner);
    case 28: return novo<TExpFz_Fator_Soma>(pOwner);
    case 29: return novo<TExpFz_Fator_Previous>(pOwner);
    case 30: return novo<TExpFz_Fator_RegChv>(pOwner);
    case 31: return novo<TExpFz_Fator_Grupo>(pOwner);
    case 32: return novo<TExpFz_Fator_GrupoMax>(pOwner);
    case 33: return novo<TExpFz_Fator_Grupomin>(pOwner);
    case 34: return novo<TExpFz_Fator_Factor>(pOwner);
    case 35: return novo<TExpFz_Fator_Iif>(pOwner);
    case 36: return novo<TExpFz_Fator_Case>(pOwner);
    case 37: return novo<TExpFz_Cnt>(pOwner);
    case 38: return novo<TExpFz_Fator_Alfa>(pOwner);
    case 39: return novo<TExpFz_Fator_Substr>(pOwner);
    case 40: return novo<TExpFz_Fator_Percentual>(pOwner);
    case 41: return novo<TExpFz_Fator_Doc>(pOwner);
    case 42: return novo<TExpFz_Fator_Perfil>(pOwner);
    case 43: return novo<TExpFz_Fator_Validacao>(pOwner);
    case 44: return novo<TExpFz_Fator_LinFile>(pOwner);
    case 45: return novo<TExpFz_Fator_Null>(pOwner);
    case 46: return novo<TExpFz_Fator_DifDfi>(pOwner);
    case 47: return novo<TExpFz_Fator_LinReg>(pOwner);
    case 48: return novo<TExpFz_Fator_LinBlc>(pOwner);
    case 49: return novo<TExpFz_Fator_Tolerance>(pOwner);
    case 50: return novo<TExpFz_Fator_Prorate>(pOwner);
    case 51: return novo<TExpFz_Fator_IsNull>(pOwner);
    case 52: return novo<TExpFz_Fator_IsNumber>(pOwner);
    case 53: return novo<TExpFz_Fator_Number>(pOwner);
    case 54: return novo<TExpFz_Fator_Year>(pOwner);
    case 55: return novo<TExpFz_Fator_Month>(pOwner);
    case 56: return novo<TExpFz_Fator_Day>(pOwner);
    case 57: return novo<TExpFz_Fator_YearMonth>(pOwner);
    case 58: return novo<TExpFz_Fator_MonthYear>(pOwner);
    case 59: return novo<TExpFz_Fator_UfMun>(pOwner);
    case 60: return novo<TExpFz_Fator_Trim>(pOwner);
    case 61: return novo<TExpFz_Fator_RegMulti>(pOwner);
    case 62: return novo<TExpFz_Fator_RecDadoApp>(pOwner);
    case 63: return novo<TExpFz_Fator_RecDadoAppPar>(pOwner);
    case 64: return novo<TExpFz_Fator_Precision>(pOwner);
    case 65: return novo<TExpFz_Fator_DateAtu_YMD>(pOwner);
    default: return novo<TExpFz>(pOwner);
    }
}

// Expects an empty list: nodes are appended without a Clear, while the operand indexes in the file
// are positions counted from the first node read.
void TExpFzs::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    const QString oQue = QStringLiteral("nós de expressão compilada");
    pCtxEnu.skipNewLine();
    const int n = internal::lerQuantidade(pCtxEnu, oQue);
    for (int i = 0; i < n; ++i) {
        internal::exigeMais(pCtxEnu, oQue);
        std::unique_ptr<TExpFz> no = fabricaNo(pCtxEnu.NextInteger(), this);
        // The node reads its text before add runs, because add keys the list by that text; add
        // also replaces the index read from the file with the node's position.
        no->carregaTxt(pCtxEnu);
        add(std::move(no));
    }
    // An operand may point to a node that comes later in the file, so the check has to wait until
    // every node is in.
    verificaNos();
}

void TExpFzs::saveTxt(TContextoEnumerator &pCtxEnu) const
{
    pCtxEnu.addNewLine();
    pCtxEnu.addInteger(Count());
    for (const auto &no : m_lista) {
        // The code precedes the line break that opens the node's block, since the reader must
        // choose the class before the node can read the rest.
        pCtxEnu.addInteger(no->codigo());
        // Without dependencies: the operands are nodes of this same list and get their own turn in
        // the loop.
        no->saveTxt(pCtxEnu, false);
    }
}

// Every operand must be a node of this list and no node may reach itself through its operands;
// evaluation follows operands without looking, so a damaged list is refused when it is read.
void TExpFzs::verificaNos() const
{
    const int n = Count();
    auto erro = [](const TExpFz &no, const QString &falta) {
        // The two texts go into one arg call, so a percent sign and digit inside the node's text
        // is not taken for a placeholder.
        return ELayoutError(QStringLiteral("Expressão compilada inválida: o nó %1 (\"%2\") %3.")
                                .arg(no.fIndex)
                                .arg(no.fExp, falta));
    };
    std::vector<QList<int>> operandos(n);
    for (int i = 0; i < n; ++i) {
        const TExpFz &no = *m_lista[i];
        const QString falha = no.inconsistencia();
        if (!falha.isEmpty())
            throw erro(no, falha);
        no.coletaOperandos(operandos[i]);
        // With 3 nodes the accepted operands are -1 to 2, where -1 means none. This must hold for
        // all nodes before the walk below, which uses operands as indexes into estado without an
        // upper bound check.
        for (int o : operandos[i])
            if (o < -1 || o >= n)
                throw erro(no, QStringLiteral("aponta para o nó %1, fora da lista de %2 nós").arg(o).arg(n));
    }
    // Depth-first walk without recursion: 0 unseen, 1 on the current path, 2 done.
    std::vector<char> estado(n, 0);
    // Each entry is a node and the position of its next operand to visit, so the walk resumes
    // there once an operand is done. The explicit stack keeps a very long operand chain from
    // exhausting the call stack.
    std::vector<std::pair<int, int>> pilha;
    for (int raiz = 0; raiz < n; ++raiz) {
        if (estado[raiz] != 0)
            continue;
        pilha.emplace_back(raiz, 0);
        estado[raiz] = 1;
        while (!pilha.empty()) {
            // These are references into the stack's top entry, and emplace_back may move the
            // entries; the position is therefore advanced before the push and neither name is used
            // after it.
            auto &[no, proximo] = pilha.back();
            if (proximo < operandos[no].size()) {
                const int o = operandos[no][proximo++];
                // A node already done is not walked again, so an operand shared by many nodes
                // costs one visit.
                if (o < 0 || estado[o] == 2)
                    continue;
                // An operand still on the path closes a loop. If node 0 reads 1 and node 1 reads
                // 0, the walk marks 0 and then 1, meets 0 again with state 1 and refuses the list.
                if (estado[o] == 1)
                    throw erro(*m_lista[o], QStringLiteral("depende de si mesmo"));
                estado[o] = 1;
                pilha.emplace_back(o, 0);
            } else {
                // Done only after all operands are done; marking it earlier would hide a loop that
                // leads back to this node.
                estado[no] = 2;
                pilha.pop_back();
            }
        }
    }
}

} // namespace tavir
