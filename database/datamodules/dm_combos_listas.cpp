// Generated once from the lists as shipped; each list keeps its rows in the order shown.
#include "database/datamodules/dm_combos_p.h"

#include <iterator>


namespace tavir::combos_internal {

// Codes and texts are both kept as UTF-16 literals, even in lists whose key field is numeric, so
// one row type serves them all. In this list 0 stands for "Sim" and 1 for "Não", the reverse of
// the usual boolean reading. Code that tests this key as a truth value would get the answer the
// wrong way round.
static const TLinhaArmazenada linhas_mdtSim_Nao[] = {
    {u"0", u"Sim"},
    {u"1", u"Não"},
};
// Codes 0 to 2 make the same three-way split as mdtInd_Oper and the first three rows of
// mdtIND_PETR, in other words. The three lists have separate arrays, so a change of wording here
// does not reach the other two.
static const TLinhaArmazenada linhas_mdtIndOperCombustivel[] = {
    {u"0", u"Sem envolver combustíveis ou Lubrificantes"},
    {u"1", u"Com combust. ou lubrif. derivados de petróleo"},
    {u"2", u"Com combust. ou lubrif. não derivados de petróleo"},
};
// Here 0 is the negative choice and 1 the affirmative one, opposite to mdtSim_Nao. The two lists
// hold the same codes but cannot stand in for each other.
static const TLinhaArmazenada linhas_mdtIndOperPeriodicos[] = {
    {u"0", u"Sem envolver esses ítens"},
    {u"1", u"Com algum desses ítens"},
};
static const TLinhaArmazenada linhas_mdtIndEmitente[] = {
    {u"0", u"Emissão Própria"},
    {u"1", u"Terceiros"},
};
// Code 2 is not a further payment term but the absence of payment, so a test such as "not 0" does
// not single out sales on credit: it would take 2 as well as 1.
static const TLinhaArmazenada linhas_mdtIndPag[] = {
    {u"0", u"Operação á vista"},
    {u"1", u"Operação á prazo"},
    {u"2", u"Operação não onerosa"},
};
// The codes jump from 4 to 99, so a code cannot be worked out from the row's place: the sixth row
// carries 99. The key is CODIGONUMERICO, and a code in the gap, say 6, has no text; CodigoComTexto
// then gives the bare code.
static const TLinhaArmazenada linhas_mdtIndTitCred[] = {
    {u"0", u"Duplicata"},
    {u"1", u"Cheque"},
    {u"2", u"Nota promissória"},
    {u"3", u"Recibo"},
    {u"4", u"Letra de câmbio"},
    {u"99", u"Outros: Descrever"},
};
// The catch-all is 9, with 6 to 8 left without a row. No editor definition is tied to this list in
// the table below, so a form cannot reach it through LookUp and has to ask for the list or its
// data source by name.
static const TLinhaArmazenada linhas_mdtIndModTransp[] = {
    {u"0", u"Rodoviário"},
    {u"1", u"Ferroviário"},
    {u"2", u"Rodo-Ferroviário"},
    {u"3", u"Aquaviário"},
    {u"4", u"Dutoviário"},
    {u"5", u"Aéreo"},
    {u"9", u"Outro"},
};
// mdtIndTotMapaResumoICMS and mdtInd_Tot_DiaMes offer the same day or month choice under the same
// codes. They remain three lists because forms ask for them by name, and the key field is CODIGO
// here and in mdtInd_Tot_DiaMes but CODIGONUMERICO in mdtIndTotMapaResumoICMS.
static const TLinhaArmazenada linhas_mdtInd_Dia_Mes[] = {
    {u"0", u"Total do dia"},
    {u"1", u"Total do mês"},
};
static const TLinhaArmazenada linhas_mdtInd_Oper[] = {
    {u"0", u"sem envolver combustível ou lubrificante"},
    {u"1", u"com combustível ou lubrificante derivado de petróleo"},
    {u"2", u"com combustível ou lubrificante não-derivado de petróleo"},
};
static const TLinhaArmazenada linhas_mdtTipoMedicamento[] = {
    {u"0", u"Similar"},
    {u"1", u"Genérico"},
    {u"2", u"Referência"},
};
static const TLinhaArmazenada linhas_mdtTipoArma[] = {
    {u"0", u"Uso Permitido"},
    {u"1", u"Uso Restrito"},
};
// Codes 0 to 2 are followed directly by 9 for the remaining cases. A new kind of sale would need a
// code of its own between them, not the next row number.
static const TLinhaArmazenada linhas_mdtIndOperacaoVeiculo[] = {
    {u"0", u"Venda para concessionária"},
    {u"1", u"Faturamento direto"},
    {u"2", u"Venda direta"},
    {u"9", u"Outras"},
};
// The code equals the number of phases, 1 to 3. There is no row for 0, so a numeric field left at
// zero matches nothing in this list.
static const TLinhaArmazenada linhas_mdtIndLigacao[] = {
    {u"1", u"Monofásico"},
    {u"2", u"Bifásico"},
    {u"3", u"Trifásico"},
};
// The code is a running number, not the group in the text. Several codes share one group: 7 and 8
// are both B1, and 9, 10 and 11 are all B2, so the group alone does not lead back to one code.
// Codes 10 to 14 have two digits and sort after 9 only when compared as numbers, which the
// CODIGONUMERICO key allows.
static const TLinhaArmazenada linhas_mdtIndGrupoTensao[] = {
    {u"1", u"A1: Alta tensão (230 kV ou mais)"},
    {u"2", u"A2: Alta tensão (88 a 138 kV)"},
    {u"3", u"A3: Alta tensão (69 kV)"},
    {u"4", u"A3a: Alta tensão (30 kV a 44 kV)"},
    {u"5", u"A4: Alta tensão (2,3 kV a 25 kV)"},
    {u"6", u"AS: Alta tensão subterrânea"},
    {u"7", u"B1: Residencial"},
    {u"8", u"B1: Residencial baixa renda"},
    {u"9", u"B2: Rural"},
    {u"10", u"B2: Cooperativa de eletrificação rural"},
    {u"11", u"B2: Serviço público de irrigação"},
    {u"12", u" B3: Demais classes"},
    {u"13", u"B4a: Iluminação pública (rede de distribuição)"},
    {u"14", u"B4b: Iluminação pública (bulbo de lâmpada)"},
};
// Codes 1 to 4 concern entries and 5 to 8 exits, in the same order: internal, interstate, abroad,
// whole period. The exit code is therefore the matching entry code plus 4, for instance 2 for
// interstate entries and 6 for interstate exits. Rows 4 and 8 cover the whole period, so adding
// all the rows would count amounts twice.
static const TLinhaArmazenada linhas_mdtInd_Tot[] = {
    {u"1", u"Entradas internas"},
    {u"2", u"Entradas interestaduais"},
    {u"3", u"Entradas do exterior"},
    {u"4", u"Entradas do período"},
    {u"5", u"Saídas internas"},
    {u"6", u"Saídas interestaduais"},
    {u"7", u"Saídas do exterior"},
    {u"8", u"Saídas do período"},
};
// The rows are deliberately not in code order: 2 to 9 come first, then 1, then 10 to 20. Record
// numbers follow append order from 1, so with the rows appended as shown code 2 is record 1, code
// 1 is record 9 and code 10 is record 10. Programmed filters admit record numbers, not codes; take
// the number from the row itself and never from its code. Code 1 is the one that is not an
// incentive.
static const TLinhaArmazenada linhas_mdtInd_ApuracaoParcial[] = {
    {u"2", u"Mercadoria incentivada (apuração parcial 02)"},
    {u"3", u"Mercadoria incentivada (apuração parcial 03)"},
    {u"4", u"Mercadoria incentivada (apuração parcial 04)"},
    {u"5", u"Mercadoria incentivada (apuração parcial 05)"},
    {u"6", u"Mercadoria incentivada (apuração parcial 06)"},
    {u"7", u"Mercadoria incentivada (apuração parcial 07)"},
    {u"8", u"Mercadoria incentivada (apuração parcial 08)"},
    {u"9", u"Mercadoria incentivada (apuração parcial 09)"},
    {u"1", u"Mercadoria não incentivada (sub-apuração 01)"},
    {u"10", u"Mercadoria incentivada (apuração parcial 10)"},
    {u"11", u"Mercadoria incentivada (apuração parcial 11)"},
    {u"12", u"Mercadoria incentivada (apuração parcial 12)"},
    {u"13", u"Mercadoria incentivada (apuração parcial 13)"},
    {u"14", u"Mercadoria incentivada (apuração parcial 14)"},
    {u"15", u"Mercadoria incentivada (apuração parcial 15)"},
    {u"16", u"Mercadoria incentivada (apuração parcial 16)"},
    {u"17", u"Mercadoria incentivada (apuração parcial 17)"},
    {u"18", u"Mercadoria incentivada (apuração parcial 18)"},
    {u"19", u"Mercadoria incentivada (apuração parcial 19)"},
    {u"20", u"Mercadoria incentivada (apuração parcial 20)"},
};
// Codes 0 to 2 name where the case runs and 9 takes the rest. mdtOrigemDocumento also uses 0, 1, 2
// and 9 but with other meanings: 1 is "Justiça Federal" here and "Processo Administrativo" there.
static const TLinhaArmazenada linhas_mdtInd_Processo[] = {
    {u"0", u"Administração estadual"},
    {u"1", u"Justiça Federal"},
    {u"2", u"Justiça Estadual"},
    {u"9", u"Outros"},
};
// The letters are part of the code, so the key is text and the number after them is no key by
// itself: DB1 and CR1 are different rows. The DB rows come before the CR rows, which is not
// alphabetical order.
static const TLinhaArmazenada linhas_mdtAjusteApuracaoIPI[] = {
    {u"DB1", u"Estorno de crédito"},
    {u"DB2", u"Ressarcimento de  crédito"},
    {u"DB3", u"Outro crédito"},
    {u"CR1", u"Estorno de débito"},
    {u"CR2", u"Outro débito"},
};
// mdtInd_PeriodoApuracaoIPI has the same two rows, but its key is CODIGOALFA held as text, while
// this one uses CODIGO with the numeric flag set. This list has no editor definition; the other
// has one.
static const TLinhaArmazenada linhas_mdtInd_ApuracaoIPI[] = {
    {u"0", u"Mensal"},
    {u"1", u"Decendial"},
};
// The numbers overlap with those of mdtInd_Processo but not the meanings, so a code is readable
// only together with the name of its list.
static const TLinhaArmazenada linhas_mdtOrigemDocumento[] = {
    {u"0", u"Processo Judicial"},
    {u"1", u"Processo Administrativo"},
    {u"2", u"PER/DCOMP"},
    {u"9", u"Outros"},
};
// The list's name begins with "mtd", not "mdt", and the table below registers it with the same
// spelling. Callers look lists up by name, so the spelling is part of the interface: renaming it
// means changing every place that asks for it.
static const TLinhaArmazenada linhas_mtdInd_Navegacao[] = {
    {u"0", u"Indicador"},
    {u"1", u"Cabotagem"},
};
// This list also has no editor definition in the table below. Its texts are abbreviations, and 9
// is the catch-all after 0 to 2.
static const TLinhaArmazenada linhas_mdtInd_Tarifa[] = {
    {u"0", u"Exp."},
    {u"1", u"Enc."},
    {u"2", u"C.I."},
    {u"9", u"Outra"},
};
// The catch-all is 6, the next number in the run, not 9 as in several other lists. Code that
// treats 9 as "other" across lists would miss it here.
static const TLinhaArmazenada linhas_mdtInd_ServicoPrestado[] = {
    {u"1", u"Telefonia"},
    {u"2", u"Comunicação de Dados"},
    {u"3", u"TV por assinatura"},
    {u"4", u"Provimento de acesso à Internet"},
    {u"5", u"Multimidia"},
    {u"6", u"Outros"},
};
static const TLinhaArmazenada linhas_mdtInd_Alteracao[] = {
    {u"0", u"Perda"},
    {u"1", u"Ganho"},
};
// Code 4 is the catch-all here, and its text asks for a description to go with it. In
// mdtIndTitCred the row with that request has code 99 and in mdtInd_FormaQuitacao it has 9, so the
// check has to be made for each list.
static const TLinhaArmazenada linhas_mdtInd_Doc_Arrecadacao[] = {
    {u"0", u"Documento de arrecadação estadual/distrital"},
    {u"1", u"GNRE"},
    {u"2", u"Documento de arrecadação municipal"},
    {u"3", u"Documento de arrecadação federal"},
    {u"4", u"Outros: descrever"},
};
static const TLinhaArmazenada linhas_mdtIndConteudoArquivo[] = {
    {u"0", u"Registros de documento fiscal"},
    {u"1", u"Lançamentos de escrituração fiscal"},
    {u"2", u"Lançamentos de resumo ou controle fiscal"},
    {u"3", u"Lançamentos de informação econômico-fiscal"},
    {u"4", u"Lançamentos de escrituração contábil"},
    {u"5", u"Registros de demonstrações da contábeis"},
    {u"6", u"Registros de extratos de documento fiscal ou contábil"},
    // The only content of the DeSTDA's profile record.
    {u"7", u"Guias de informação econômico-fiscal"},
};
// Codes 0 to 2 grow from simplified to full bookkeeping, but 3 means there is no obligation.
// Comparing codes by size would rank 3 above "Integral", so test for equality.
static const TLinhaArmazenada linhas_mdtIndEscritFiscal[] = {
    {u"0", u"Simplificada"},
    {u"1", u"Intermediária"},
    {u"2", u"Integral"},
    {u"3", u"Não obrigado"},
};
static const TLinhaArmazenada linhas_mdtIndEntradaDados[] = {
    {u"0", u"Digitação de dados"},
    {u"1", u"Importação de arquivo texto"},
    {u"2", u"Validação de arquivo texto"},
};
// 0 is the negative choice, as in mdtIndOperPeriodicos and unlike mdtSim_Nao.
static const TLinhaArmazenada linhas_mdtIndGerCredSimpl[] = {
    {u"0", u"Não gera crédito simplificado"},
    {u"1", u"Gera crédito simplificado"},
};
static const TLinhaArmazenada linhas_mdtIndAnexo[] = {
    {u"1", u"Anexo I"},
    {u"2", u"Anexo II"},
};
// Code 0 says that the rate was given; 1 and 2 both stand for a percentage taken in its place, the
// minimum at the start of activity and the maximum when no rate was given.
static const TLinhaArmazenada linhas_mdtIndTributacao[] = {
    {u"0", u"Alíquota informada"},
    {u"1", u"Início de atividades (percentual mínimo)"},
    {u"2", u"Alíquota não informada (percentual máximo)"},
};
// Code 9 does not mean "others" here but a return without data, so it cannot be handled like the 9
// of the neighbouring lists.
static const TLinhaArmazenada linhas_mdtIndConteudo[] = {
    {u"0", u"Guia com informações de operações do ISS"},
    {u"1", u"Guia com informações de operações do ICMS"},
    {u"2", u"Guia com informações de operações do Simples Nacional"},
    {u"9", u"Guia sem dados informados"},
};
static const TLinhaArmazenada linhas_mdtInd_Deducoes[] = {
    {u"0", u"Compensação do imposto calculado a maior"},
    {u"1", u"Benefício fiscal por incentivo à cultura"},
    {u"2", u"Decisão administrativa ou judicial"},
    {u"9", u"Outros"},
};
// Codes 2 to 5 are all errors in filling in a value and differ in which value was wrong. The run
// stops at 5 and 9 is the catch-all.
static const TLinhaArmazenada linhas_mdtInd_Compensacao[] = {
    {u"0", u"Cancelamento de nota fiscal"},
    {u"1", u"Glosa de valor faturado"},
    {u"2", u"Erro de preenchimento de valor faturado"},
    {u"3", u"Erro de preenchimento de valor faturado na declaração"},
    {u"4", u"Erro de preenchimento de valor da dedução da base de cálculo"},
    {u"5", u"Erro de preenchimento de valor do ISS retido"},
    {u"9", u"Outros"},
};
// The code depends on two comparisons: the count date with the last day of the calendar year, and
// with the balance sheet date. Count and balance both on 31/12 give 0; count on 31/12 with a
// balance on 30/06 gives 1; both on 30/06 give 2; a count on 15/03 with a balance on 30/06 gives
// 3.
static const TLinhaArmazenada linhas_mdtIndInventario[] = {
    {u"0", u"levantado no último dia do ano civil, coincidente com a data do balanço"},
    {u"1", u"levantado no último dia do ano civil, divergente da data do balanço"},
    {u"2", u"levantado na data do balanço, divergente do último dia do ano civil"},
    {u"3", u"levantado em data divergente da data do último balanço e do último dia do ano civil"},
};
// The rows repeat those of mdtIndPosse word for word, and both lists use CODIGONUMERICO. They have
// different names and editor definitions, so a change to one wording has to be made in the other
// as well if the two are to stay alike.
static const TLinhaArmazenada linhas_mdtIndPropriedadePosse[] = {
    {u"0", u"Item de propriedade do informante e em sua posse"},
    {u"1", u"Item de propriedade do informante em posse de terceiros"},
    {u"2", u"Item de propriedade de terceiros em posse do informante"},
};
// There is no row for 6 or 7: the codes go from 5 to 8 and 9. Do not number new rows by counting
// the existing ones, since the seventh row carries 8.
static const TLinhaArmazenada linhas_mdtTipoItemInv[] = {
    {u"0", u"Mercadoria"},
    {u"1", u"Matéria-prima"},
    {u"2", u"Produto intermediário"},
    {u"3", u"Produto em fabricação"},
    {u"4", u"Produto acabado"},
    {u"5", u"Embalagem"},
    {u"8", u"Bens em almoxarifado"},
    {u"9", u"Outros"},
};
// Same rows as mdtIndPropriedadePosse, served to forms under its own list name and the editor
// LookUpIndPosse. The code tells both owner and holder: 0 is own goods at hand, 1 own goods
// elsewhere, 2 goods of others at hand.
static const TLinhaArmazenada linhas_mdtIndPosse[] = {
    {u"0", u"Item de propriedade do informante e em sua posse"},
    {u"1", u"Item de propriedade do informante em posse de terceiros"},
    {u"2", u"Item de propriedade de terceiros em posse do informante"},
};
static const TLinhaArmazenada linhas_mdtDemonstracoesContabeis[] = {
    {u"1", u"Demonstrações contábeis do empresário ou sociedade empresária a que se refere a escrituração"},
    {u"2", u"Demonstrações consolidadas ou de outros empresários ou sociedades empresárias"},
};
static const TLinhaArmazenada linhas_mdtIndGrupoBalanco[] = {
    {u"1", u"Ativo"},
    {u"2", u"Passivo e patrimônio líquido"},
};
// D and C with the same texts also make up mdtInd_Saldo. The difference is the key field,
// CODIGOALFA here and CODIGO there, so a form bound to one list cannot take the other without
// changing its field name.
static const TLinhaArmazenada linhas_mdtIndSituacaoSaldo[] = {
    {u"D", u"Devedor"},
    {u"C", u"Credor"},
};
// D means an expense or a value that reduces profit, not a debtor balance as in
// mdtIndSituacaoSaldo. D and R classify single amounts, while P and N give the sign of subtotals
// and totals.
static const TLinhaArmazenada linhas_mdtIndSituacaoValorAGL[] = {
    {u"D", u"Despesa ou valor que represente parcela redutora do lucro"},
    {u"R", u"Receita ou valor que represente incremento do lucro"},
    {u"P", u"Subtotal ou total positivo"},
    {u"N", u"Subtotal ou total negativo"},
};
// The codes are letters, so the key is text. The editor definition is named
// "LookUpInd_FormaEscritaContabil", which does not follow from the list's name; use the name given
// in the table below. R is the summarised book and A the auxiliary book that details it.
static const TLinhaArmazenada linhas_mdtInd_FormaEscrituracaoContabil[] = {
    {u"G", u"Livro Diário Geral (analítico, sem escrituração auxiliar)"},
    {u"R", u"Livro Diário Resumido (sintético, com lançamentos auxiliares)"},
    {u"A", u"Livro Diário Auxiliar (analítico, auxiliar ao Diário Resumido)"},
    {u"B", u"Livro Balancetes Diários e Balanços"},
    {u"Z", u"Razão Auxiliar (Livro Contábil Auxiliar, conforme leiaute definido nos registros I500 a I555)"},
};
static const TLinhaArmazenada linhas_mdtTipoEscrituracao[] = {
    {u"0", u"Digital"},
    {u"1", u"Outros"},
};
// S marks a summary account and A a detailed one. In mdtInd_FormaEscrituracaoContabil the letter A
// names a kind of book instead, so these letters carry no meaning outside their list.
static const TLinhaArmazenada linhas_mdtInd_TipoConta[] = {
    {u"S", u"Sintético"},
    {u"A", u"Analítico"},
};
// The rows match mdtIndSituacaoSaldo, but the key field is CODIGO and the list has no editor
// definition. Forms reach it by its list name or its data source.
static const TLinhaArmazenada linhas_mdtInd_Saldo[] = {
    {u"D", u"Devedor"},
    {u"C", u"Credor"},
};
static const TLinhaArmazenada linhas_mdtInd_TipoLancamento[] = {
    {u"N", u"Lançamento normal (todos os lançamentos, exceto os de encerramento das contas de resultado)"},
    {u"E", u"Lançamento de encerramento de contas de resultado"},
};
// D and C describe the entry, "Débito" and "Crédito", whereas the same letters in mdtInd_Saldo
// describe the balance, "Devedor" and "Credor".
static const TLinhaArmazenada linhas_mdtInd_NaturezaLancamento[] = {
    {u"D", u"Débito"},
    {u"C", u"Crédito"},
};
// Codes 0 to 5 are followed by 9, whose text asks for a description.
static const TLinhaArmazenada linhas_mdtInd_FormaQuitacao[] = {
    {u"0", u"Moeda nacional"},
    {u"1", u"Moeda estrangeira"},
    {u"2", u"Cheque"},
    {u"3", u"Tranferência bancária"},
    {u"4", u"Transferência de propriedade de bens"},
    {u"5", u"Prestação de serviços"},
    {u"9", u"Outros: descrever"},
};
// 0 means that data is present and 1 that it is absent, which is easy to read backwards.
// mdtConteudo_Arquivo and mdtInd_ConteudoBlocoF follow the same convention, but mdtIND_QAF does
// not.
static const TLinhaArmazenada linhas_mdtInd_ConteudoCalculo[] = {
    {u"0", u"Quadro com dados informados"},
    {u"1", u"Quadro sem dados informados"},
};
static const TLinhaArmazenada linhas_mdtInd_CFOP[] = {
    {u"1", u"Valores provenientes da apuração"},
    {u"2", u"Valores após reclassificação das operações, por correção de CFOPs"},
    {u"3", u"Valores com CFOPs expurgados do cálculo do IPM"},
    {u"4", u"Valores com CFOPs permitidos para o cálculo do IPM"},
};
// The same two choices as mdtQVADetalhamentoMunicipio_IND_TOT. This list has the numeric flag set
// and the other has not, so their keys are declared differently even though both fields are called
// CODIGO.
static const TLinhaArmazenada linhas_mdtInd_TotalizacaoMunicipio[] = {
    {u"0", u"Total por municipio"},
    {u"1", u"Total geral"},
};
// Codes 1 and 3 of this list are the indicators that the text of code 2 in mdtInd_SituacaoVL_AD
// refers to. Renumbering them would make that text wrong.
static const TLinhaArmazenada linhas_mdtInd_Detalhamento[] = {
    {u"1", u"Prestação de serviço"},
    {u"2", u"Substituição"},
    {u"3", u"Inscrição centralizadora"},
};
// The first two cases go by the sign of VL_AD and the last by the detail indicator of the
// following line. A positive VL_AD gives 0 only if that indicator is neither 1 nor 3; with
// indicator 1 the row that applies is 2. TMemData::adiciona cuts a text to its field's size, so
// check that size before making these long texts longer.
static const TLinhaArmazenada linhas_mdtInd_SituacaoVL_AD[] = {
    {u"0", u"Se o campo VL_AD for positivo (VL_AD > 0) e o campo 03 da próxima linha não atender às situações abaixo descritas"},
    {u"1", u" Se o campo VL_AD for negativo (VL_AD < 0)"},
    {u"2", u"Se o campo 03 da linha LINHA DV-8040: DETALHAMENTO POR MUNICÍPIO DAS OPERAÇÕES E PRESTAÇÕES estiver preenchido com o indicador 1 (prestação de serviço) ou com o indicador 3 (inscrição centralizadora)"},
};
// Code 1 leaves out ES by its own wording, so goods from ES fall under 2, with the remaining
// states. Goods from São Paulo take 1, and goods from abroad take 3.
static const TLinhaArmazenada linhas_mdtInd_Origem[] = {
    {u"0", u"Interna"},
    {u"1", u"Sul/Sudeste, exceto ES"},
    {u"2", u"Demais unidades da Federação"},
    {u"3", u"Exterior"},
};
// The two codes are complementary: 1 is defined as whatever the preceding field does not cover, so
// its meaning rests on that of code 0.
static const TLinhaArmazenada linhas_mdtInd_CreditoPeriodo[] = {
    {u"0", u"Referente às operações com o exterior"},
    {u"1", u"Referente a situações não compreendidas no campo anterior"},
};
static const TLinhaArmazenada linhas_mdtInd_UtilizacaoCredito[] = {
    {u"0", u"Pagamento de débito próprio"},
    {u"1", u"Pagamento de débito de terceiros"},
    {u"2", u"Compensação de débito"},
    {u"3", u"Imputação de crédito"},
    {u"4", u"Transferência de crédito"},
};
static const TLinhaArmazenada linhas_mdtInd_CompensacaoDebito[] = {
    {u"0", u"Débito de responsabilidade direta"},
    {u"1", u"Débito de responsabilidade indireta"},
};
// Three states, not two: 0 is an item outside this kind of incentive, 1 an item within it but
// without incentive, 2 an item with incentive. Testing for "not 0" does not find the items with
// incentive. mdtIndicadorEspecialIncentivo keeps just codes 1 and 2, with the same meaning.
static const TLinhaArmazenada linhas_mdtInd_Especial[] = {
    {u"0", u"Item não incluído neste tipo de incentivo"},
    {u"1", u"Item sem incentivo"},
    {u"2", u"Item com incentivo "},
};
// The codes go in tens so that 60 can be split into 61 and 62, destinations in and outside the
// Nordeste. The totals are 40 = 10 + 20 + 30 and 80 = 50 + 60 + 70, and 61 and 62 stay out of the
// sum because 60 already holds them. With 50 at 100, 60 at 300 (61 at 200, 62 at 100) and 70 at
// 50, row 80 is 450, not 750.
static const TLinhaArmazenada linhas_mdtInd_Tot_ApuracaoIcentivada[] = {
    {u"10", u"Entradas internas de PI"},
    {u"20", u"Entradas interestaduais de PI"},
    {u"30", u"Entradas do exterior de PI"},
    {u"40", u"Entradas de PI do período (10 + 20 + 30)"},
    {u"50", u"Saídas internas de PI"},
    {u"60", u"Saídas interestaduais de PI"},
    {u"61", u"Saídas interestaduais de PI para o Nordeste"},
    {u"62", u"Saídas interestaduais de PI para fora do Nordeste"},
    {u"70", u"Saídas de PI para o exterior"},
    {u"80", u"Saídas de PI do período (50 + 60 + 70)"},
};
// The upper limit belongs to each band: 7% gives 1, 12% gives 2, 12.5% and 17% give 3, and 18%
// gives 4. Selecting a band needs "less than or equal" on the upper limit.
static const TLinhaArmazenada linhas_mdtInd_AliquotaFaixaIncentivo[] = {
    {u"1", u"até 7%"},
    {u"2", u"acima de 7% até 12%"},
    {u"3", u"acima de 12% até 17%"},
    {u"4", u"acima de 17%"},
};
static const TLinhaArmazenada linhas_mdtIndCentrEscrit[] = {
    {u"0", u"Estabelecimento centralizador de escrituração"},
    {u"1", u"Estabelecimento com escrituração centralizada"},
};
// The leading zero is part of the code, so the key is the text field CODIGOALFA; read as a number,
// "01" would become 1 and no longer match. With two characters per code the list suits
// FiltrarCodigoAlfaMDataSet: the codes "01;02" would show assets and liabilities and hide the
// rest.
static const TLinhaArmazenada linhas_mdtNaturezaContas[] = {
    {u"01", u"Contas de ativo"},
    {u"02", u"Contas de passivo"},
    {u"03", u"Patrimônio líquido"},
    {u"04", u"Contas de resultado"},
    {u"05", u"Contas de compensação"},
    {u"09", u"Outras"},
};
// The single row has code 2, not 0 or 1, so a default of "first code" has to be read from the row.
// The key is text in this list and in the other mdtMov_ lists.
static const TLinhaArmazenada linhas_mdtMov_Conv[] = {
    {u"2", u"Art. 2º do Ato Cotepe 35/05"},
};
static const TLinhaArmazenada linhas_mdtMov_NatOper[] = {
    {u"3", u"Totalidade das operações do informante"},
};
// The editor definition is spelled "LookUpMov_LayouPortaria" in the table below, and that is the
// name by which forms must ask for it.
static const TLinhaArmazenada linhas_mdtMov_LayoutPortaria[] = {
    {u"1", u"Leiaute conforme Portaria VQº 073/03"},
};
static const TLinhaArmazenada linhas_mdtMov_TipoArq[] = {
    {u"1", u"Normal"},
    {u"2", u"Retificação total de arquivo: substituição total de informações prestadas pelo contribuinte referentes a este período"},
};
// Codes come in pairs, digital form first and paper form second: 0 and 1 complete, 2 and 3
// simplified, 4 and 5 cash book. 6 means no obligation. mdtIND_EC has the same pairs up to 5 but
// ends in 9 with another meaning, so codes can be carried between the two only from 0 to 5.
static const TLinhaArmazenada linhas_mdtIndEscritContabil[] = {
    {u"0", u"Completa, registrada em arquivo digital"},
    {u"1", u"Completa, registrada em papel, microfilme, fichas avulsas, ou  fichas/folhas contínuas"},
    {u"2", u"Simplificada, registrada em arquivo digital"},
    {u"3", u"Simplificada, registrada papel, microfilme, fichas avulsas, ou  fichas/folhas contínuas"},
    {u"4", u"Livro Caixa, registrado em arquivo digital"},
    {u"5", u"Livro Caixa, registrado papel, microfilme, fichas avulsas, ou  fichas/folhas contínuas"},
    {u"6", u"Não obrigado"},
};
// Offers the same three totals as mdtIndResumoGIEFMP, under CODIGO here and CODIGONUMERICO there.
// The editor definition is "LookupInd_Mro" with a small u, and names held as QString keys are
// case-sensitive.
static const TLinhaArmazenada linhas_mdtInd_Mro[] = {
    {u"0", u"Total diário por COP"},
    {u"1", u"Total por COP"},
    {u"2", u"Total diário"},
};
static const TLinhaArmazenada linhas_mdtInd_Mov[] = {
    {u"0", u"Pagamento"},
    {u"1", u"Recebimento"},
};
static const TLinhaArmazenada linhas_mdtIndResumoGIEFMP[] = {
    {u"0", u"Total diário por COP"},
    {u"1", u"Total  por COP"},
    {u"2", u"Total diário"},
};
// Codes 0 and 1 are followed by 9 for other additions, so the third row's code is not 2.
static const TLinhaArmazenada linhas_mdtNaturezaBem[] = {
    {u"0", u"Bem Original"},
    {u"1", u"Reserva de Reavaliação"},
    {u"9", u"Outros Acréscimos"},
};
// The dots are part of the account code, which is why the key is the text field CODIGOALFA.
// Filtering by code needs FiltrarCodigoAlfaSizeMDataSet with a Size of 5, the length of "1.1.1".
static const TLinhaArmazenada linhas_mdtPlanoContasRef[] = {
    {u"1.1.1", u"TESTE PLANO 1"},
    {u"2.2.2", u"TESTE PLANO 2"},
};
// Codes 1 to 4 name the same services as mdtQVCValor_IND_CC; this list adds 5 for
// telecommunication. The key is CODIGONUMERICO here and a text CODIGO there, so the field name and
// the comparison differ.
static const TLinhaArmazenada linhas_mdtTipoConsumo[] = {
    {u"1", u"De Energia Elétrica"},
    {u"2", u"De Gás Canalizado"},
    {u"3", u"De Água Canalizada"},
    {u"4", u"De Serviço de Comunicação"},
    {u"5", u"De Serviço de Telecomunicação"},
};
// Three-letter codes under CODIGOALFA. The filter for 2-character codes does not fit them;
// FiltrarCodigoAlfaSizeMDataSet with a Size of 3 does.
static const TLinhaArmazenada linhas_mdtCodigo_IATA[] = {
    {u"AAI", u"Arraias"},
    {u"AAX", u"Araxa"},
};
static const TLinhaArmazenada linhas_mdtInd_ResumoISS[] = {
    {u"0", u"Total Diário por NOP"},
    {u"1", u"Total Diário"},
};
// The same choices as mdtInd_ApuracaoIPI, with the key stored as text in CODIGOALFA and an editor
// definition of its own.
static const TLinhaArmazenada linhas_mdtInd_PeriodoApuracaoIPI[] = {
    {u"0", u"Mensal"},
    {u"1", u"Decendial"},
};
static const TLinhaArmazenada linhas_mdtIndResumoICMSMP[] = {
    {u"0", u"Entrada ou Aquisição"},
    {u"1", u"Total por Dia"},
};
// Two editor definitions, LookUpComboboxLookupIndImuni and LookUpInd_Imun, read this list, so a
// change of rows shows in both. Code 1 concerns both ICMS and IPI, while 2 concerns IPI alone.
static const TLinhaArmazenada linhas_mdtInd_Imun[] = {
    {u"0", u"Sem envolver item imune do ICMS ou IPI"},
    {u"1", u"Envolvendo livro, jornal, revista, ou papel para a impressão destes ( imunes do ICMS e do IPI)"},
    {u"2", u"Envolvendo mineral (imune do IPI)"},
};
// One of its two editor definitions is named "IndTotMapaResumoICMS", without the usual LookUp
// prefix. Both names belong to this list, and forms may hold either of them.
static const TLinhaArmazenada linhas_mdtIndTotMapaResumoICMS[] = {
    {u"0", u"Total do Dia"},
    {u"1", u"Total do Mês"},
};
// 0 is inbound and 1 outbound, the same direction codes that FiltrarCFOPMDataSet takes as
// Operacao. mdtInd_Oper_ES follows the same convention without the restriction to interstate
// operations.
static const TLinhaArmazenada linhas_mdtInd_Oper_Inter[] = {
    {u"0", u"Entradas e aquisições interestaduais"},
    {u"1", u"Saídas e prestações interestaduais"},
};
static const TLinhaArmazenada linhas_mdtInd_Oper_ES[] = {
    {u"0", u"Entrada ou Aquisição"},
    {u"1", u"Saída ou Prestação"},
};
// The key is declared as text, as in the other mdtQVA and mdtQVC lists, although its codes are
// digits. Compare it as text or through the list's own methods.
static const TLinhaArmazenada linhas_mdtQVADetalhamentoMunicipio_IND_TOT[] = {
    {u"0", u"Total por município"},
    {u"1", u"Total geral"},
};
// The codes go from 7 to 9 with no row for 8. Rows 7 and 9 are a pair: both concern resale by
// independent sellers, with the taxpayer inside the state for 7 and outside it for 9. Codes here
// start at 0, and 0 is a transport service, not "none".
static const TLinhaArmazenada linhas_mdtQVADetalhamentoMunicipio_IND_DET[] = {
    {u"0", u"Prestação de serviço de transporte intermunicipal ou interestadual"},
    {u"1", u"Prestação de serviço oneroso de comunicação"},
    {u"2", u"Substituição pelas entradas, nas operações não documentadas por nota avulsa"},
    {u"3", u"Substituição pelas saídas, nas operações com não-inscrito"},
    {u"4", u"Distribuição de mercadoria de fornecimento continuado"},
    {u"5", u"Escrituração centralizada, autorizada por regime especial"},
    {u"6", u"Escrituração centralizada, vinculada a estabelecimento sem inscrição"},
    {u"7", u"Informação das revendas por autônomos (contribuinte localizado no Estado)"},
    {u"9", u"Informação das revendas por autônomos (contribuinte localizado fora do Estado)"},
};
static const TLinhaArmazenada linhas_mdtQVCValor_IND_CC[] = {
    {u"1", u"Energia elétrica"},
    {u"2", u"Gás canalizado"},
    {u"3", u"Água canalizada"},
    {u"4", u"Serviço de comunicação"},
};
static const TLinhaArmazenada linhas_mdtInd_ConteudoBlocoF[] = {
    {u"0", u"Livro com dados informados"},
    {u"1", u"Livro sem dados informados"},
};
// 0 is the declarant's own and 1 a third party's, the same order as in mdtIndEmitente.
static const TLinhaArmazenada linhas_mdtInd_PropriedadeVeiculo[] = {
    {u"0", u"Veículo próprio"},
    {u"1", u"Veículo de terceiros"},
};
static const TLinhaArmazenada linhas_mdtInd_TipoNegocio[] = {
    {u"0", u"Intermediação de venda"},
    {u"1", u"Depositário"},
    {u"2", u"Exposição"},
    {u"3", u"Conserto e similares"},
};
static const TLinhaArmazenada linhas_mdtInd_TipoBomba[] = {
    {u"0", u"Analógica"},
    {u"1", u"Digital"},
};
static const TLinhaArmazenada linhas_mdtInd_Tot_DiaMes[] = {
    {u"0", u"Total do dia"},
    {u"1", u"Total do mês"},
};
// The catch-all is 99, two digits, directly after 2. A field or mask limited to one digit could
// not hold it.
static const TLinhaArmazenada linhas_mdtInd_Doc_Solicitado[] = {
    {u"0", u"Talonário"},
    {u"1", u"Folha Solta"},
    {u"2", u"Formulário Contínuo"},
    {u"99", u"Outros"},
};
// The key is a lower-case letter and the rows are not in alphabetical order: f to i come first,
// then e, then a to d. Sorting by code would change what the drop-down shows first. The editor
// definition is "IndDescricaoPerfil", again without the LookUp prefix.
static const TLinhaArmazenada linhas_mdtDescricaoPerfil[] = {
    {u"f", u"Integral"},
    {u"g", u"Intermediário"},
    {u"h", u"Simples Nacional"},
    {u"i", u"ISS"},
    {u"e", u"Prumo - Extra"},
    {u"a", u"Prumo - Primeira Via"},
    {u"b", u"Prumo - Captura"},
    {u"c", u"Prumo - Digitalização"},
    {u"d", u"Prumo - Segunda Via"},
};
// 0 is the file with data and 1 the one without. The key is text here, whereas
// mdtInd_ConteudoBlocoF, with the same convention, uses CODIGONUMERICO.
static const TLinhaArmazenada linhas_mdtConteudo_Arquivo[] = {
    {u"0", u"Com dados informados"},
    {u"1", u"Sem dados informados"},
};
// Codes 3 to 5 have no row. The last four go in pairs of original and substitute: 6 and 7 for a
// specific notice, 8 and 9 for an act in the official gazette. An original is therefore not just
// code 0 but also 6 and 8.
static const TLinhaArmazenada linhas_mdtFinalidade_Arquivo[] = {
    {u"0", u"Original"},
    {u"1", u"Substituto"},
    {u"2", u"Retificador"},
    {u"6", u"Requerido por intimação específica (original)"},
    {u"7", u"Requerido por intimação específica (substituto)"},
    {u"8", u"Requerido por ato publicado no Diário Oficial (original)"},
    {u"9", u"Requerido por ato publicado no Diário Oficial (substituto)"},
};
// Codes 0 to 5 run parallel to mdtIndEscritContabil, with even codes for digital and odd ones for
// paper. There is no 6 here; 9 is the MEI case, so the "Não obrigado" of the other list has no
// counterpart.
static const TLinhaArmazenada linhas_mdtIND_EC[] = {
    {u"0", u"Completa registrada em arquivo digital"},
    {u"1", u"Completa registrada em papel, microfilme ou fichas"},
    {u"2", u"Simplificada registrada em arquivo digital"},
    {u"3", u"Simplificada registrada em papel, microfilme, ou fichas"},
    {u"4", u"Livro Caixa registrado em arquivo digital (Simples Nacional)"},
    {u"5", u"Livro Caixa registrado em papel, microfilme ou fichas (Simples Nacional)"},
    {u"9", u"Simples Nacional - MEI"},
};
// Here 1 means without data and 2 with data, since 0 is taken by the case without GIAF. This is
// not the 0 and 1 convention of mdtConteudo_Arquivo, and code for one list cannot be reused for
// the other.
static const TLinhaArmazenada linhas_mdtIND_QAF[] = {
    {u"0", u"Escrituração sem GIAF"},
    {u"1", u"GIAF sem dados informados"},
    {u"2", u"GIAF com dados informados"},
};
// 0 names the benefit and 1 is "Não", the same direction as mdtSim_Nao.
static const TLinhaArmazenada linhas_mdtCOD_BF_ICMS[] = {
    {u"0", u"Caldrim"},
    {u"1", u"Não"},
};
// Extends the three-way split of mdtIndOperCombustivel with 3, for both kinds of product together.
// Code 3 is a value of its own: an operation with petroleum and other fuels takes 3, not 1 or 2,
// so a search for petroleum products has to look for 1 and 3.
static const TLinhaArmazenada linhas_mdtIND_PETR[] = {
    {u"0", u"Sem envolver combustível ou lubrificante"},
    {u"1", u"Envolvendo combustível ou lubrificante derivado de petróleo"},
    {u"2", u"Envolvendo combustível ou lubrificante não-derivado de petróleo"},
    {u"3", u"Envolvendo combustível ou lubrificante (derivado e não-derivado de petróleo)"},
};
static const TLinhaArmazenada linhas_mdtInd_BF[] = {
    {u"1", u"Indústria (crédito presumido)"},
    {u"2", u"Importação (crédito presumido)"},
    {u"3", u"Importação (diferimento e crédito presumido)"},
    {u"4", u"Central de distribuição (entradas e saídas)"},
};
// The codes run from 0 to 7 and end with 9 as the catch-all. The key is declared as text although
// its codes are digits.
static const TLinhaArmazenada linhas_mdtInd_Nat[] = {
    {u"0", u"Implantação"},
    {u"1", u"Migração"},
    {u"2", u"Isonomia"},
    {u"3", u"Ampliação"},
    {u"4", u"Manutenção"},
    {u"5", u"Revitalização"},
    {u"6", u"Renovação"},
    {u"7", u"Prorrogação"},
    {u"9", u"Outro"},
};
// Codes are six characters with leading zeros and begin at 000007, so they are kept as text:
// "000008" turned into a number becomes 8 and no longer matches. This list has no editor
// definition. LookUpNaturezaOperacao, despite its name, reads mdtNaturezaOperacaoSaida, so a new
// row added here alone would not appear in that combo.
static const TLinhaArmazenada linhas_mdtNaturezaOperacao[] = {
    {u"000007", u"Outras saídas/prestações"},
    {u"000008", u"Venda"},
    {u"000009", u"Remessa"},
    {u"000010", u"Retorno"},
    {u"000011", u"Devolução de compra"},
    {u"000012", u"Lançamento de ajuste"},
};
// Holds the same rows as mdtNaturezaOperacao and feeds two editors, LookUpNaturezaOperacao and
// LookUpNaturezaOperacaoSaida. Keep the two arrays in step: a code added here alone could be
// chosen in a combo and yet not be found in the other list.
static const TLinhaArmazenada linhas_mdtNaturezaOperacaoSaida[] = {
    {u"000007", u"Outras saídas/prestações"},
    {u"000008", u"Venda"},
    {u"000009", u"Remessa"},
    {u"000010", u"Retorno"},
    {u"000011", u"Devolução de compra"},
    {u"000012", u"Lançamento de ajuste"},
};
// Complements mdtPRF_RI: that list covers the RI of 31/12, and this one the RI of other periods.
// In both, 0 is the affirmative choice.
static const TLinhaArmazenada linhas_mdtRIavulso_Nao[] = {
    {u"0", u"RI, exceto 31/12 (qualquer período)"},
    {u"1", u"Não"},
};
// Code 1 is left out on purpose of the numbering: 2 keeps the meaning "Normal integral" that it
// has in mdtApuracao_ICMS, where 1 is the intermediate regime.
static const TLinhaArmazenada linhas_mdtApuracao_ISS[] = {
    {u"0", u"Simples Nacional"},
    {u"2", u"Normal integral"},
    {u"9", u"Não obrigado"},
};
// Shares 0, 2 and 9 with mdtApuracao_ISS and adds 1. A value copied from this list to the ISS one
// would find no row if it were 1.
static const TLinhaArmazenada linhas_mdtApuracao_ICMS[] = {
    {u"0", u"Simples Nacional"},
    {u"1", u"Normal intermediário"},
    {u"2", u"Normal integral"},
    {u"9", u"Não obrigado"},
};
// The mdtPRF_ lists share one pattern: 0 means that the item applies and 1 is "Não", both as text
// keys. A value of 0 must not be read as absent or unset.
static const TLinhaArmazenada linhas_mdtPRF_RIDF[] = {
    {u"0", u"RIDF"},
    {u"1", u"Não"},
};
static const TLinhaArmazenada linhas_mdtPRF_LMC[] = {
    {u"0", u"LMC"},
    {u"1", u"Não"},
};
static const TLinhaArmazenada linhas_mdtPRF_RV[] = {
    {u"0", u"RV"},
    {u"1", u"Não"},
};
static const TLinhaArmazenada linhas_mdtPRF_RI[] = {
    {u"0", u"RI de 31/12"},
    {u"1", u"Não"},
};
static const TLinhaArmazenada linhas_mdtPRF_RUDF[] = {
    {u"0", u"Sim"},
    {u"1", u"Não"},
};
// The same code DF001 also appears in mdtIdentificacaoICMS with another text. Codes identify a
// programme only within their own list, so the tax has to be known before the code is looked up.
static const TLinhaArmazenada linhas_mdtIdentificacaoISS[] = {
    {u"DF001", u"Programa de Incentivo à Arte e à Cultura"},
};
static const TLinhaArmazenada linhas_mdtIdentificacaoICMS[] = {
    {u"DF001", u"Regime Especial para Atacadista - TARE"},
    {u"DV001", u"Programa de Desenvolvimento do Estado de Dravonia - Caldrim"},
};
// The first two rows of mdtFinalidade_Arquivo, codes and texts alike, for places where only an
// original or a plain substitute can be chosen.
static const TLinhaArmazenada linhas_mdtFinalidadeTemp[] = {
    {u"0", u"Original"},
    {u"1", u"Substituto"},
};
// The code joins two parts: the first digit is the origin (0 national, 1 imported directly, 2
// foreign but bought at home) and the last two are the tax treatment. Thus 241 is origin 2 with
// treatment 41, not taxed. The same eleven treatments repeat for the three origins, giving 33
// rows; a new treatment needs three rows. Leading zeros count, so the key is text: 041 and 41 are
// not the same. In the table below it is the one list marked TIdCodigo::valor.
static const TLinhaArmazenada linhas_mdtCST[] = {
    {u"000", u"Nacional tributada integralmente"},
    {u"010", u"Nacional tributada e com cobrança do ICMS por substituição tributária"},
    {u"020", u"Nacional com redução de base de cálculo"},
    {u"030", u"Nacional isenta ou não-tributada e com cobrança do ICMS por substituição tributária"},
    {u"040", u"Nacional isenta"},
    {u"041", u"Nacional não-tributada"},
    {u"050", u"Nacional com suspensão"},
    {u"051", u"Nacional com diferimento"},
    {u"060", u"Nacional ICMS cobrado anteriormente por substituição tributária"},
    {u"070", u"Nacional com redução de base de cálculo e cobrança do ICMS por substituição tributária"},
    {u"090", u"Nacional - outras"},
    {u"100", u"Estrangeira (importação direta) tributada integralmente"},
    {u"110", u"Estrangeira (importação direta) tributada e com cobrança do ICMS por substituição tributária"},
    {u"120", u"Estrangeira (importação direta) com redução de base de cálculo"},
    {u"130", u"Estrangeira (importação direta) isenta ou não-tributada e com cobrança do ICMS por substituição tributária"},
    {u"140", u"Estrangeira (importação direta) isenta"},
    {u"141", u"Estrangeira (importação direta) não-tributada"},
    {u"150", u"Estrangeira (importação direta) com suspensão"},
    {u"151", u"Estrangeira (importação direta) com diferimento"},
    {u"160", u"Estrangeira (importação direta) ICMS cobrado anteriormente por substituição tributária"},
    {u"170", u"Estrangeira (importação direta) com redução de base de cálculo e cobrança do ICMS por substituição tributária"},
    {u"190", u"Estrangeira (importação direta) - outras"},
    {u"200", u"Estrangeira (adquirida no mercado interno) tributada integralmente"},
    {u"210", u"Estrangeira (adquirida no mercado interno) tributada e com cobrança do ICMS por substituição tributária"},
    {u"220", u"Estrangeira (adquirida no mercado interno) com redução de base de cálculo"},
    {u"230", u"Estrangeira (adquirida no mercado interno) isenta ou não-tributada e com cobrança do ICMS por substituição tributária"},
    {u"240", u"Estrangeira (adquirida no mercado interno) isenta"},
    {u"241", u"Estrangeira (adquirida no mercado interno) não-tributada"},
    {u"250", u"Estrangeira (adquirida no mercado interno) com suspensão"},
    {u"251", u"Estrangeira (adquirida no mercado interno) com diferimento"},
    {u"260", u"Estrangeira (adquirida no mercado interno) ICMS cobrado anteriormente por substituição tributária"},
    {u"270", u"Estrangeira (adquirida no mercado interno) com redução de base de cálculo e cobrança do ICMS por substituição tributária"},
    {u"290", u"Estrangeira (adquirida no mercado interno) - outras"},
};
// Row 1 holds code 1 and row 2 code 2. Like mdtIndicadorApuracaoParcialCaldrim it is marked
// TIdCodigo::posicao, so keep place and code equal when rows are added.
static const TLinhaArmazenada linhas_mdtIndicadorEspecialIncentivo[] = {
    {u"1", u"Item sem incentivo"},
    {u"2", u"Item com incentivo"},
};
// The texts begin with their own code, so code and text must be changed together. Codes 1 to 9
// follow the row order, unlike mdtInd_ApuracaoParcial, where code 1 comes ninth; inserting a row
// in the middle would break the match between place and code.
static const TLinhaArmazenada linhas_mdtIndicadorApuracaoParcialCaldrim[] = {
    {u"1", u"1- item não incentivado (sub-apuração 1)"},
    {u"2", u"2- item incentivado (apuração parcial 2)"},
    {u"3", u"3- item incentivado (apuração parcial 3)"},
    {u"4", u"4- item incentivado (apuração parcial 4)"},
    {u"5", u"5- item incentivado (apuração parcial 5)"},
    {u"6", u"6- item incentivado (apuração parcial 6)"},
    {u"7", u"7- item incentivado (apuração parcial 7)"},
    {u"8", u"8- item incentivado (apuração parcial 8)"},
    {u"9", u"9- item incentivado (apuração parcial 9)"},
};
static const TLinhaArmazenada linhas_mdtVersao_Leiaute[] = {
    {u"1", u"1.0.0.1"},
    {u"2", u"1.0.0.2"},
    {u"3", u"1.0.0.3"},
    {u"1004", u"1.0.0.4"},
    {u"1005", u"1.0.0.5"},
    {u"2000", u"2.0.0.0"},
};

// Hands the lookup module the name, key field, editor names and rows of the stored lists in one
// table. The row arrays are private to this file, so this function is the one way to them from
// outside: an array without an entry here reaches no form.
const std::vector<TListaArmazenada> &listasArmazenadas()
{
    // Built at the first call and kept until the program ends. The flag after the key field is
    // true only for lists whose codes are plain whole numbers; CODIGONUMERICO goes with true,
    // CODIGOALFA with false, and CODIGO with either. Empty braces mean no editor definition, two
    // names that two editors share the list. An entry names its array twice, for the pointer and
    // for std::size; both must be the same array, or the count would run past the end or cut rows
    // off.
    static const std::vector<TListaArmazenada> listas = {
        {u"mdtSim_Nao", u"CODIGO", false, TIdCodigo::none, {u"LookUpSim_Nao"}, linhas_mdtSim_Nao, std::size(linhas_mdtSim_Nao)},
        {u"mdtIndOperCombustivel", u"CODIGO", true, TIdCodigo::none, {u"LookUpIndOperCombustivel"}, linhas_mdtIndOperCombustivel, std::size(linhas_mdtIndOperCombustivel)},
        {u"mdtIndOperPeriodicos", u"CODIGO", true, TIdCodigo::none, {u"LookUpIndOperPeriodicos"}, linhas_mdtIndOperPeriodicos, std::size(linhas_mdtIndOperPeriodicos)},
        {u"mdtIndEmitente", u"CODIGO", true, TIdCodigo::none, {u"LookUpIndEmitente"}, linhas_mdtIndEmitente, std::size(linhas_mdtIndEmitente)},
        {u"mdtIndPag", u"CODIGO", true, TIdCodigo::none, {u"LookUpIndPag"}, linhas_mdtIndPag, std::size(linhas_mdtIndPag)},
        {u"mdtIndTitCred", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndTitCred"}, linhas_mdtIndTitCred, std::size(linhas_mdtIndTitCred)},
        {u"mdtIndModTransp", u"CODIGONUMERICO", true, TIdCodigo::none, {}, linhas_mdtIndModTransp, std::size(linhas_mdtIndModTransp)},
        {u"mdtInd_Dia_Mes", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Dia_Mes"}, linhas_mdtInd_Dia_Mes, std::size(linhas_mdtInd_Dia_Mes)},
        {u"mdtInd_Oper", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Oper"}, linhas_mdtInd_Oper, std::size(linhas_mdtInd_Oper)},
        {u"mdtTipoMedicamento", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpTipoMedicamento"}, linhas_mdtTipoMedicamento, std::size(linhas_mdtTipoMedicamento)},
        {u"mdtTipoArma", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpTipoArma"}, linhas_mdtTipoArma, std::size(linhas_mdtTipoArma)},
        {u"mdtIndOperacaoVeiculo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndOperacaoVeiculo"}, linhas_mdtIndOperacaoVeiculo, std::size(linhas_mdtIndOperacaoVeiculo)},
        {u"mdtIndLigacao", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndLigacao"}, linhas_mdtIndLigacao, std::size(linhas_mdtIndLigacao)},
        {u"mdtIndGrupoTensao", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndGrupoTensao"}, linhas_mdtIndGrupoTensao, std::size(linhas_mdtIndGrupoTensao)},
        {u"mdtInd_Tot", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Tot"}, linhas_mdtInd_Tot, std::size(linhas_mdtInd_Tot)},
        {u"mdtInd_ApuracaoParcial", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_ApuracaoParcial"}, linhas_mdtInd_ApuracaoParcial, std::size(linhas_mdtInd_ApuracaoParcial)},
        {u"mdtInd_Processo", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Processo"}, linhas_mdtInd_Processo, std::size(linhas_mdtInd_Processo)},
        {u"mdtAjusteApuracaoIPI", u"CODIGO", false, TIdCodigo::none, {u"LookUpAjusteApuracaoIPI"}, linhas_mdtAjusteApuracaoIPI, std::size(linhas_mdtAjusteApuracaoIPI)},
        {u"mdtInd_ApuracaoIPI", u"CODIGO", true, TIdCodigo::none, {}, linhas_mdtInd_ApuracaoIPI, std::size(linhas_mdtInd_ApuracaoIPI)},
        {u"mdtOrigemDocumento", u"CODIGO", true, TIdCodigo::none, {u"LookUpOrigemDocumento"}, linhas_mdtOrigemDocumento, std::size(linhas_mdtOrigemDocumento)},
        {u"mtdInd_Navegacao", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Navegacao"}, linhas_mtdInd_Navegacao, std::size(linhas_mtdInd_Navegacao)},
        {u"mdtInd_Tarifa", u"CODIGO", true, TIdCodigo::none, {}, linhas_mdtInd_Tarifa, std::size(linhas_mdtInd_Tarifa)},
        {u"mdtInd_ServicoPrestado", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_ServicoPrestado"}, linhas_mdtInd_ServicoPrestado, std::size(linhas_mdtInd_ServicoPrestado)},
        {u"mdtInd_Alteracao", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_Alteracao"}, linhas_mdtInd_Alteracao, std::size(linhas_mdtInd_Alteracao)},
        {u"mdtInd_Doc_Arrecadacao", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_Doc_Arrecadacao"}, linhas_mdtInd_Doc_Arrecadacao, std::size(linhas_mdtInd_Doc_Arrecadacao)},
        {u"mdtIndConteudoArquivo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndConteudoArquivo"}, linhas_mdtIndConteudoArquivo, std::size(linhas_mdtIndConteudoArquivo)},
        {u"mdtIndEscritFiscal", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndEscritFiscal"}, linhas_mdtIndEscritFiscal, std::size(linhas_mdtIndEscritFiscal)},
        {u"mdtIndEntradaDados", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndEntradaDados"}, linhas_mdtIndEntradaDados, std::size(linhas_mdtIndEntradaDados)},
        {u"mdtIndGerCredSimpl", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndGerCredSimpl"}, linhas_mdtIndGerCredSimpl, std::size(linhas_mdtIndGerCredSimpl)},
        {u"mdtIndAnexo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndAnexo"}, linhas_mdtIndAnexo, std::size(linhas_mdtIndAnexo)},
        {u"mdtIndTributacao", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndTributacao"}, linhas_mdtIndTributacao, std::size(linhas_mdtIndTributacao)},
        {u"mdtIndConteudo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndConteudo"}, linhas_mdtIndConteudo, std::size(linhas_mdtIndConteudo)},
        {u"mdtInd_Deducoes", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Deducoes"}, linhas_mdtInd_Deducoes, std::size(linhas_mdtInd_Deducoes)},
        {u"mdtInd_Compensacao", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Compensacao"}, linhas_mdtInd_Compensacao, std::size(linhas_mdtInd_Compensacao)},
        {u"mdtIndInventario", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndInventario"}, linhas_mdtIndInventario, std::size(linhas_mdtIndInventario)},
        {u"mdtIndPropriedadePosse", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndPropriedadePosse"}, linhas_mdtIndPropriedadePosse, std::size(linhas_mdtIndPropriedadePosse)},
        {u"mdtTipoItemInv", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpTipoItemInv"}, linhas_mdtTipoItemInv, std::size(linhas_mdtTipoItemInv)},
        {u"mdtIndPosse", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndPosse"}, linhas_mdtIndPosse, std::size(linhas_mdtIndPosse)},
        {u"mdtDemonstracoesContabeis", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpDemonstracoesContabeis"}, linhas_mdtDemonstracoesContabeis, std::size(linhas_mdtDemonstracoesContabeis)},
        {u"mdtIndGrupoBalanco", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndGrupoBalanco"}, linhas_mdtIndGrupoBalanco, std::size(linhas_mdtIndGrupoBalanco)},
        {u"mdtIndSituacaoSaldo", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpIndSituacaoSaldo"}, linhas_mdtIndSituacaoSaldo, std::size(linhas_mdtIndSituacaoSaldo)},
        {u"mdtIndSituacaoValorAGL", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpIndSituacaoValorAGL"}, linhas_mdtIndSituacaoValorAGL, std::size(linhas_mdtIndSituacaoValorAGL)},
        {u"mdtInd_FormaEscrituracaoContabil", u"CODIGO", false, TIdCodigo::none, {u"LookUpInd_FormaEscritaContabil"}, linhas_mdtInd_FormaEscrituracaoContabil, std::size(linhas_mdtInd_FormaEscrituracaoContabil)},
        {u"mdtTipoEscrituracao", u"CODIGO", true, TIdCodigo::none, {u"LookUpTipoEscrituracao"}, linhas_mdtTipoEscrituracao, std::size(linhas_mdtTipoEscrituracao)},
        {u"mdtInd_TipoConta", u"CODIGO", false, TIdCodigo::none, {u"LookUpInd_TipoConta"}, linhas_mdtInd_TipoConta, std::size(linhas_mdtInd_TipoConta)},
        {u"mdtInd_Saldo", u"CODIGO", false, TIdCodigo::none, {}, linhas_mdtInd_Saldo, std::size(linhas_mdtInd_Saldo)},
        {u"mdtInd_TipoLancamento", u"CODIGO", false, TIdCodigo::none, {u"LookUpInd_TipoLancamento"}, linhas_mdtInd_TipoLancamento, std::size(linhas_mdtInd_TipoLancamento)},
        {u"mdtInd_NaturezaLancamento", u"CODIGO", false, TIdCodigo::none, {u"LookUpInd_NaturezaLancamento"}, linhas_mdtInd_NaturezaLancamento, std::size(linhas_mdtInd_NaturezaLancamento)},
        {u"mdtInd_FormaQuitacao", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_FormaQuitacao"}, linhas_mdtInd_FormaQuitacao, std::size(linhas_mdtInd_FormaQuitacao)},
        {u"mdtInd_ConteudoCalculo", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_ConteudoCalculo"}, linhas_mdtInd_ConteudoCalculo, std::size(linhas_mdtInd_ConteudoCalculo)},
        {u"mdtInd_CFOP", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_CFOP"}, linhas_mdtInd_CFOP, std::size(linhas_mdtInd_CFOP)},
        {u"mdtInd_TotalizacaoMunicipio", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_TotalizacaoMunicipio"}, linhas_mdtInd_TotalizacaoMunicipio, std::size(linhas_mdtInd_TotalizacaoMunicipio)},
        {u"mdtInd_Detalhamento", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Detalhamento"}, linhas_mdtInd_Detalhamento, std::size(linhas_mdtInd_Detalhamento)},
        {u"mdtInd_SituacaoVL_AD", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_SituacaoVL_AD"}, linhas_mdtInd_SituacaoVL_AD, std::size(linhas_mdtInd_SituacaoVL_AD)},
        {u"mdtInd_Origem", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Origem"}, linhas_mdtInd_Origem, std::size(linhas_mdtInd_Origem)},
        {u"mdtInd_CreditoPeriodo", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_CreditoPeriodo"}, linhas_mdtInd_CreditoPeriodo, std::size(linhas_mdtInd_CreditoPeriodo)},
        {u"mdtInd_UtilizacaoCredito", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_UtilizacaoCredito"}, linhas_mdtInd_UtilizacaoCredito, std::size(linhas_mdtInd_UtilizacaoCredito)},
        {u"mdtInd_CompensacaoDebito", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_CompensacaoDebito"}, linhas_mdtInd_CompensacaoDebito, std::size(linhas_mdtInd_CompensacaoDebito)},
        {u"mdtInd_Especial", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Especial"}, linhas_mdtInd_Especial, std::size(linhas_mdtInd_Especial)},
        {u"mdtInd_Tot_ApuracaoIcentivada", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Tot_ApuracaoIcentivada"}, linhas_mdtInd_Tot_ApuracaoIcentivada, std::size(linhas_mdtInd_Tot_ApuracaoIcentivada)},
        {u"mdtInd_AliquotaFaixaIncentivo", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_AliquotaFaixaIncentivo"}, linhas_mdtInd_AliquotaFaixaIncentivo, std::size(linhas_mdtInd_AliquotaFaixaIncentivo)},
        {u"mdtIndCentrEscrit", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndCentrEscrit"}, linhas_mdtIndCentrEscrit, std::size(linhas_mdtIndCentrEscrit)},
        {u"mdtNaturezaContas", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpNaturezaContas"}, linhas_mdtNaturezaContas, std::size(linhas_mdtNaturezaContas)},
        {u"mdtMov_Conv", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpMov_Conv"}, linhas_mdtMov_Conv, std::size(linhas_mdtMov_Conv)},
        {u"mdtMov_NatOper", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpMov_NatOper"}, linhas_mdtMov_NatOper, std::size(linhas_mdtMov_NatOper)},
        {u"mdtMov_LayoutPortaria", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpMov_LayouPortaria"}, linhas_mdtMov_LayoutPortaria, std::size(linhas_mdtMov_LayoutPortaria)},
        {u"mdtMov_TipoArq", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpMov_TipoArq"}, linhas_mdtMov_TipoArq, std::size(linhas_mdtMov_TipoArq)},
        {u"mdtIndEscritContabil", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndEscritContabil"}, linhas_mdtIndEscritContabil, std::size(linhas_mdtIndEscritContabil)},
        {u"mdtInd_Mro", u"CODIGO", true, TIdCodigo::none, {u"LookupInd_Mro"}, linhas_mdtInd_Mro, std::size(linhas_mdtInd_Mro)},
        {u"mdtInd_Mov", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Mov"}, linhas_mdtInd_Mov, std::size(linhas_mdtInd_Mov)},
        {u"mdtIndResumoGIEFMP", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndResumoGIEFMP"}, linhas_mdtIndResumoGIEFMP, std::size(linhas_mdtIndResumoGIEFMP)},
        {u"mdtNaturezaBem", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpNaturezaBem"}, linhas_mdtNaturezaBem, std::size(linhas_mdtNaturezaBem)},
        {u"mdtPlanoContasRef", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpPlanoContasRef"}, linhas_mdtPlanoContasRef, std::size(linhas_mdtPlanoContasRef)},
        {u"mdtTipoConsumo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpTipoConsumo"}, linhas_mdtTipoConsumo, std::size(linhas_mdtTipoConsumo)},
        {u"mdtCodigo_IATA", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpCodigo_IATA"}, linhas_mdtCodigo_IATA, std::size(linhas_mdtCodigo_IATA)},
        {u"mdtInd_ResumoISS", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_ResumoISS"}, linhas_mdtInd_ResumoISS, std::size(linhas_mdtInd_ResumoISS)},
        {u"mdtInd_PeriodoApuracaoIPI", u"CODIGOALFA", false, TIdCodigo::none, {u"LookUpInd_PeriodoApuracaoIPI"}, linhas_mdtInd_PeriodoApuracaoIPI, std::size(linhas_mdtInd_PeriodoApuracaoIPI)},
        {u"mdtIndResumoICMSMP", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpIndResumoICMSMP"}, linhas_mdtIndResumoICMSMP, std::size(linhas_mdtIndResumoICMSMP)},
        {u"mdtInd_Imun", u"CODIGO", true, TIdCodigo::none, {u"LookUpComboboxLookupIndImuni", u"LookUpInd_Imun"}, linhas_mdtInd_Imun, std::size(linhas_mdtInd_Imun)},
        {u"mdtIndTotMapaResumoICMS", u"CODIGONUMERICO", true, TIdCodigo::none, {u"IndTotMapaResumoICMS", u"LookUpIndTotMapaResumoICMS"}, linhas_mdtIndTotMapaResumoICMS, std::size(linhas_mdtIndTotMapaResumoICMS)},
        {u"mdtInd_Oper_Inter", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Oper_Inter"}, linhas_mdtInd_Oper_Inter, std::size(linhas_mdtInd_Oper_Inter)},
        {u"mdtInd_Oper_ES", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Oper_ES"}, linhas_mdtInd_Oper_ES, std::size(linhas_mdtInd_Oper_ES)},
        {u"mdtQVADetalhamentoMunicipio_IND_TOT", u"CODIGO", false, TIdCodigo::none, {u"LookUpQVADetalhamentoMunicipio_IND_TOT"}, linhas_mdtQVADetalhamentoMunicipio_IND_TOT, std::size(linhas_mdtQVADetalhamentoMunicipio_IND_TOT)},
        {u"mdtQVADetalhamentoMunicipio_IND_DET", u"CODIGO", false, TIdCodigo::none, {u"LookUpQVADetalhamentoMunicipio_IND_DET"}, linhas_mdtQVADetalhamentoMunicipio_IND_DET, std::size(linhas_mdtQVADetalhamentoMunicipio_IND_DET)},
        {u"mdtQVCValor_IND_CC", u"CODIGO", false, TIdCodigo::none, {u"LookUpQVCValor_IND_CC"}, linhas_mdtQVCValor_IND_CC, std::size(linhas_mdtQVCValor_IND_CC)},
        {u"mdtInd_ConteudoBlocoF", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_ConteudoBlocoF"}, linhas_mdtInd_ConteudoBlocoF, std::size(linhas_mdtInd_ConteudoBlocoF)},
        {u"mdtInd_PropriedadeVeiculo", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_PropriedadeVeiculo"}, linhas_mdtInd_PropriedadeVeiculo, std::size(linhas_mdtInd_PropriedadeVeiculo)},
        {u"mdtInd_TipoNegocio", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_TipoNegocio"}, linhas_mdtInd_TipoNegocio, std::size(linhas_mdtInd_TipoNegocio)},
        {u"mdtInd_TipoBomba", u"CODIGONUMERICO", true, TIdCodigo::none, {u"LookUpInd_TipoBomba"}, linhas_mdtInd_TipoBomba, std::size(linhas_mdtInd_TipoBomba)},
        {u"mdtInd_Tot_DiaMes", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Tot_DiaMes"}, linhas_mdtInd_Tot_DiaMes, std::size(linhas_mdtInd_Tot_DiaMes)},
        {u"mdtInd_Doc_Solicitado", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_Doc_Solicitado"}, linhas_mdtInd_Doc_Solicitado, std::size(linhas_mdtInd_Doc_Solicitado)},
        {u"mdtDescricaoPerfil", u"CODIGO", false, TIdCodigo::none, {u"IndDescricaoPerfil"}, linhas_mdtDescricaoPerfil, std::size(linhas_mdtDescricaoPerfil)},
        {u"mdtConteudo_Arquivo", u"CODIGO", false, TIdCodigo::none, {u"LookUpConteudo_Arquivo"}, linhas_mdtConteudo_Arquivo, std::size(linhas_mdtConteudo_Arquivo)},
        {u"mdtFinalidade_Arquivo", u"CODIGO", false, TIdCodigo::none, {u"LookUpFinalidade_Arquivo"}, linhas_mdtFinalidade_Arquivo, std::size(linhas_mdtFinalidade_Arquivo)},
        {u"mdtIND_EC", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_EC"}, linhas_mdtIND_EC, std::size(linhas_mdtIND_EC)},
        {u"mdtIND_QAF", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_QAF"}, linhas_mdtIND_QAF, std::size(linhas_mdtIND_QAF)},
        {u"mdtCOD_BF_ICMS", u"CODIGO", true, TIdCodigo::none, {u"LookUpCod_BF_ICMS"}, linhas_mdtCOD_BF_ICMS, std::size(linhas_mdtCOD_BF_ICMS)},
        {u"mdtIND_PETR", u"CODIGO", true, TIdCodigo::none, {u"LookUpInd_PETR"}, linhas_mdtIND_PETR, std::size(linhas_mdtIND_PETR)},
        {u"mdtInd_BF", u"CODIGO", false, TIdCodigo::none, {u"LookUp_Ind_BF"}, linhas_mdtInd_BF, std::size(linhas_mdtInd_BF)},
        {u"mdtInd_Nat", u"CODIGO", false, TIdCodigo::none, {u"LookUp_Ind_Nat"}, linhas_mdtInd_Nat, std::size(linhas_mdtInd_Nat)},
        {u"mdtNaturezaOperacao", u"CODIGO", false, TIdCodigo::none, {}, linhas_mdtNaturezaOperacao, std::size(linhas_mdtNaturezaOperacao)},
        {u"mdtNaturezaOperacaoSaida", u"CODIGO", false, TIdCodigo::none, {u"LookUpNaturezaOperacao", u"LookUpNaturezaOperacaoSaida"}, linhas_mdtNaturezaOperacaoSaida, std::size(linhas_mdtNaturezaOperacaoSaida)},
        {u"mdtRIavulso_Nao", u"CODIGO", false, TIdCodigo::none, {u"LookUpRIavulso_Nao"}, linhas_mdtRIavulso_Nao, std::size(linhas_mdtRIavulso_Nao)},
        {u"mdtApuracao_ISS", u"CODIGO", false, TIdCodigo::none, {u"LookUpApuracao_ISS"}, linhas_mdtApuracao_ISS, std::size(linhas_mdtApuracao_ISS)},
        {u"mdtApuracao_ICMS", u"CODIGO", false, TIdCodigo::none, {u"LookUpApuracao_ICMS"}, linhas_mdtApuracao_ICMS, std::size(linhas_mdtApuracao_ICMS)},
        {u"mdtPRF_RIDF", u"CODIGO", false, TIdCodigo::none, {u"LookUpPRF_RIDF"}, linhas_mdtPRF_RIDF, std::size(linhas_mdtPRF_RIDF)},
        {u"mdtPRF_LMC", u"CODIGO", false, TIdCodigo::none, {u"LookUpmdtPRF_LMC"}, linhas_mdtPRF_LMC, std::size(linhas_mdtPRF_LMC)},
        {u"mdtPRF_RV", u"CODIGO", false, TIdCodigo::none, {u"LookUpPRF_RV"}, linhas_mdtPRF_RV, std::size(linhas_mdtPRF_RV)},
        {u"mdtPRF_RI", u"CODIGO", false, TIdCodigo::none, {u"LookUpPRF_RI"}, linhas_mdtPRF_RI, std::size(linhas_mdtPRF_RI)},
        {u"mdtPRF_RUDF", u"CODIGO", false, TIdCodigo::none, {u"LookUpPRF_RUDF"}, linhas_mdtPRF_RUDF, std::size(linhas_mdtPRF_RUDF)},
        {u"mdtIdentificacaoISS", u"CODIGO", false, TIdCodigo::none, {u"LookUpIdentificacaoISS"}, linhas_mdtIdentificacaoISS, std::size(linhas_mdtIdentificacaoISS)},
        {u"mdtIdentificacaoICMS", u"CODIGO", false, TIdCodigo::none, {u"LookUpIdentificacaoICMS"}, linhas_mdtIdentificacaoICMS, std::size(linhas_mdtIdentificacaoICMS)},
        {u"mdtFinalidadeTemp", u"CODIGO", false, TIdCodigo::none, {u"LookUpFinalidadeTemp"}, linhas_mdtFinalidadeTemp, std::size(linhas_mdtFinalidadeTemp)},
        {u"mdtCST", u"CODIGO", false, TIdCodigo::valor, {u"LookupCST", u"LookupCSTCodDescricao"}, linhas_mdtCST, std::size(linhas_mdtCST)},
        {u"mdtIndicadorEspecialIncentivo", u"CODIGO", false, TIdCodigo::posicao, {u"LookupIdentifcadorEspecialIncentivo"}, linhas_mdtIndicadorEspecialIncentivo, std::size(linhas_mdtIndicadorEspecialIncentivo)},
        {u"mdtIndicadorApuracaoParcialCaldrim", u"CODIGO", true, TIdCodigo::posicao, {u"LookUpIndicadorApuracaoParcialCaldrim"}, linhas_mdtIndicadorApuracaoParcialCaldrim, std::size(linhas_mdtIndicadorApuracaoParcialCaldrim)},
        {u"mdtVersao_Leiaute", u"CODIGO", true, TIdCodigo::none, {u"LookUpVersao_Leiaute"}, linhas_mdtVersao_Leiaute, std::size(linhas_mdtVersao_Leiaute)},
    };
    // Returns the shared table itself, not a copy. The reference stays valid because the vector is
    // static, and so do the row pointers in it, since the arrays are static too.
    return listas;
}

} // namespace tavir::combos_internal
