// The contents of the menu screens: title, and per list its group caption and items.
// Read only by menus.cpp.
#pragma once

namespace tavir::menus {

// One menu entry. The constructor and recarregaLista hand it to the screen's lists, where the code
// is from then on read and changed as IndiceEstado. When adaptaLancamentos swaps 34 for 292, the
// table therefore keeps 34, and the next refill brings it back. The type is a plain aggregate,
// which lets the whole table be written as nested braces and built at compile time.
struct Item
{
    // Codes of 0 and below open nothing, because TfrmMenu::itemClicado returns early for them; the
    // 0 of NFSe and the -1 of GISS behave the same when clicked. Codes need not be unique: 208
    // stands twice in one list of TfrmMenuEscrituracao, and 266 repeats through TMenuGIAF. Some
    // are tested by value in menus.cpp, among them 22, 99 and 267, so changing one of those here
    // means changing the test there as well.
    int codigo; // -1 for an item without a code
    // Taken as written: the conversion to QString doesn't trim, so the double space in "GIA  -
    // Guia das Operações Interestaduais" is kept. No length is stored, so the text must end in a
    // null, which a string literal supplies. The caption is not a key; "Termo de Apresentação"
    // stands in several lists of one screen. For some periods adaptaAoPeriodo replaces a caption
    // on TfrmMenuEscrituracao.
    const char16_t *caption;
};

// One group of a screen, with its place, caption and entries. The rows of a screen are tied
// together by tela alone, so they need not be adjacent. The constructor matches rows by tela, and
// recarregaLista by tela and numero; neither stops at the first match. Keep each pair of tela and
// numero unique, since a refill would add the entries of both rows to the same list.
struct Lista
{
    // Has to equal the classe of a Tela row letter for letter. The comparison is case-sensitive
    // and a mismatch raises no error; the group is simply absent from the screen. Text is
    // compared, not pointers, so repeating the literal in each row does no harm.
    const char16_t *tela;
    // Counts from 1 and picks both the list and its bar, so 1 means Listas[0] and NavBars[0]. Stay
    // within 1 to 12, the range the refills loop over. Gaps are allowed: TfrmMenuEscrituracao uses
    // 1, 4, 7 and 9. The code in menus.cpp addresses groups by these numbers, such as 5 for the
    // incentives and 7 for the Simples Nacional on the economic information screen, so renumbering
    // a row there would hide or trim the wrong group.
    int numero;
    // The caption of the group, empty in rows such as the one of TfrmMenuRelatorios. The
    // constructor applies it once; recarregaLista puts back the items but not this text.
    // adaptaAoPeriodo may replace it: on TfrmMenuGuias, a validation profile of h turns "Guia do
    // ISS" into "Guias do Simples Nacional".
    const char16_t *grupo;
    // How many entries of itens are in use, from 0 to 12; the array can't tell, as it is 12 long
    // in every row. Keep it equal to the entries written beside it. With 3 for a row of four, the
    // last would not appear; with 5, a zero-filled entry with code 0 and a null caption would be
    // added. Above 12 the loops would read past the array. A 0 is valid, as in lists 5 and 6 of
    // TfrmMenuCarregarDocumentos.
    int quantos;
    // The Simples Nacional list of the economic information screen fills all 12 places; a
    // thirteenth entry would not compile until the bound is raised. The order matters to the code
    // as well: adaptaLancamentos writes codes by position from the third entry of list 1, the
    // incentive list may be cut down to its first entry, and retitling addresses the third entry
    // of list 1 and the first of list 7. Insert new entries after those positions, or adjust
    // menus.cpp with them.
    Item itens[12];
};

// One screen, by name and heading. This row is what makes the name known to classesMenus and
// through it to registraMenus; Lista rows alone don't register a screen.
struct Tela
{
    // The key the TfrmMenu constructor receives and keeps for its later decisions. Names need not
    // begin with TfrmMenu: TMenuGIAF gets the object name MenuGIAF. Several names are repeated as
    // literals in menus.cpp and in the tela of the groups. Renaming one only here would leave the
    // screen without its groups and without its changes for the period.
    const char16_t *classe;
    // The heading set at construction, spaces included, such as the leading one in " Saídas e
    // prestações". On TfrmMenuEscrituracao and TfrmMenuImpressos, a row of kEscrituracao or
    // kImpressos that matches the period replaces it. It is not a key, as both document loading
    // screens share "Carga de documentos".
    const char16_t *titulo;
};

// classesMenus returns the names in this order, and registraMenus registers them in it. A further
// plain menu needs a row here and its groups in kListas, but no class of its own. Keep each classe
// once: the title loop in the constructor doesn't stop at a match, so a later duplicate would set
// the title, and the name would be registered twice. The last three rows are the ones
// registraMenus registers again with their own classes.
constexpr Tela kTelas[] = {
    {u"TfrmMenuEscrituracao", u"Escrituração"},
    {u"TfrmMenuImpressos", u"Impressos"},
    {u"TfrmMenuTabelas", u"Tabelas do contribuinte"},
    {u"TfrmMenuGuias", u"Guias"},
    {u"TfrmMenuApuracaoICMS", u"Apuração do ICMS"},
    {u"TfrmMenuApuracaoIPI", u"Apuração do IPI"},
    {u"TfrmMenuConfigurarAplicativo", u"Configurar aplicativo"},
    {u"TfrmMenuContribuintes", u"Cadastro de contribuintes"},
    {u"TfrmMenuIdentificacao", u"Identificação do contribuinte"},
    {u"TfrmMenuEsc_Resultados", u"Resultados do período"},
    {u"TfrmMenuExportar", u"Exportar"},
    {u"TfrmMenuRegistrosControle", u"Registros de controle"},
    {u"TfrmMenuObservacoes", u"Observações "},
    {u"TfrmRegistrosContabeis", u"Registros contábeis"},
    {u"TfrmMenuInformacoesComplementares", u"Informações complementares"},
    {u"TfrmMenuLivrosMapasApuracao", u"Livros e mapas"},
    {u"TfrmMenuRelatorios", u"Relatórios"},
    {u"TfrmMenuCriticas", u"Críticas"},
    {u"TfrmMenuDocumentoDigital", u"Documento digital"},
    {u"TfrmMenuExtratos", u"Extratos"},
    {u"TfrmMenuCopiasSeguranca", u"Cópias de segurança"},
    {u"TfrmMenuAtualizar", u"Atualizar"},
    {u"TfrmMenuCarregarArqTxt", u"Carregar arquivo-texto"},
    {u"TfrmMenuAjustesApuracaoIPI", u"Ajustes da apuração do IPI"},
    {u"TfrmMenuAjustesApuracaoICMS", u"Ajustes da apuração do ICMS"},
    {u"TfrmMenuEsc_Lancamentos_EA", u" Entradas e aquisições"},
    {u"TfrmMenuEsc_Lancamentos_SP", u" Saídas e prestações"},
    {u"TfrmMenuEsc_InformacoesEconomicas", u" Informações econômico-fiscais"},
    {u"TfrmMenuCarregarDocumentos", u"Carga de documentos"},
    {u"TfrmMenuCarregarDocumentosSemProd", u"Carga de documentos"},
    {u"TMenuGIAF", u"GIAF"},
};

// Scanned from end to end for each screen built and each list refilled. Building TfrmMenuTabelas
// finds one row, list 1 with 8 entries; its display then drops code 22, which leaves 7.
// TfrmMenuEsc_Lancamentos_SP finds eight rows, lists 1 to 8, so its refills of lists 9 to 12 match
// nothing and leave those lists empty. A constexpr table in a header has internal linkage, so a
// second source file that includes it could get its own copy.
constexpr Lista kListas[] = {
    {u"TfrmMenuEscrituracao", 1, u"Lançamentos Apuração", 3, {{207, u"Entradas e Aquisições"}, {209, u"Saídas e Prestações"}, {210, u"Resultados do ICMS"}}},
    {u"TfrmMenuEscrituracao", 4, u"Registro de Controle", 5, {{103, u"Inventário"}, {202, u"Veículo"}, {213, u"Cadastro de Bombas"}, {214, u"Movimentação de Combustível"}, {215, u"Impressão de Documentos"}}},
    {u"TfrmMenuEscrituracao", 7, u"Informações econômico-fiscais", 4, {{208, u"Informações do ICMS/ISS/SN"}, {73, u"Informações das operações interestaduais"}, {208, u"Informações de incentivos fiscais"}, {108, u"Informações das demonstrações contábeis"}}},
    {u"TfrmMenuEscrituracao", 9, u"Observações", 1, {{23, u"Observações"}}},
    {u"TfrmMenuImpressos", 1, u"Guias de informações econômico-fiscais", 6, {{-1, u"Guia da Apuração do ISS (GISS)"}, {121, u"Guia da Apuração do ICMS (GIAM)"}, {-1, u"Guia das Operações Interestaduais (GIA)"}, {-1, u"Guia dos Incentivos Fiscais (GIAF)"}, {-1, u"Guia do Simples Nacional (GISN)"}, {-1, u"Guia das Demonstrações Contábeis (GIDC)"}}},
    {u"TfrmMenuImpressos", 3, u"Livros e mapas de controle", 6, {{117, u"Livro de Movimentação de Combustíveis (LMC)"}, {118, u"Registro de Veículos (RV)"}, {-1, u"Registro de Impressão de Documentos (RIDF)"}, {115, u"Registro de Inventário (RI)"}, {-1, u"Registro de Contratos (RC)"}, {-1, u"Registro de Observações (RO)"}}},
    {u"TfrmMenuImpressos", 4, u"Livros da apuração do ICMS/IPI", 8, {{203, u"Termo de Apresentação"}, {114, u"Registro de Entradas (RE)"}, {119, u"Mapa-resumo de ECF-ICMS (MR-ECF)"}, {116, u"Registro de Saídas (RS)"}, {120, u"Mapa-resumo de Operações-ICMS (MRO-ICMS)"}, {112, u"Registro da Apuração do ICMS (RAICMS)"}, {113, u"Registro da Apuração do IPI (RAIPI)"}, {122, u"Registro de Observações (RO)"}}},
    {u"TfrmMenuImpressos", 6, u"Livros da apuração do ISS", 6, {{123, u"Termo de Apresentação"}, {-1, u"Registro de Serviços Tomados (RST)"}, {-1, u"Mapa-resumo de ECF-ISS"}, {-1, u"Registro de Serviços Prestados (RSP)"}, {60, u"Mapa-resumo de Operações-ISS"}, {-1, u"Registro de Observações (RO)"}}},
    {u"TfrmMenuImpressos", 7, u"Livros contábeis", 5, {{-1, u"Termo de Apresentação"}, {-1, u"Diário (DI)"}, {-1, u"Demonstrações contábeis (DC)"}, {-1, u"Razão (RZ)"}, {-1, u"Caixa (CX)"}}},
    {u"TfrmMenuImpressos", 9, u"Recibo de entrega", 1, {{-1, u"Recibo de Entrega de Documentos Digitais (REDD)"}}},
    {u"TfrmMenuTabelas", 1, u"Tabelas do contribuinte", 8, {{20, u"Cadastro do Participante"}, {69, u"Combustíveis"}, {21, u"Itens do Inventário"}, {22, u"Natureza da operação/prestação"}, {24, u"Plano de contas"}, {26, u"Histórico padrão"}, {213, u"Bombas"}, {301, u"GIAF - item incentivado (PI) por benefício e item não incentivado"}}},
    {u"TfrmMenuGuias", 1, u"Guia do ISS", 6, {{127, u"GISS - Guia da Apuração do ISS"}, {121, u"Guias de informação do ICMS (GIAM, GIA, GIAF)"}, {0, u"GIA  - Guia das Operações Interestaduais"}, {0, u"GIAF - Guia dos Incentivos Fiscais"}, {130, u"GISN - Guia do Simples Nacional"}, {131, u"GIDC - Guia das Demonstrações Contábeis"}}},
    {u"TfrmMenuApuracaoICMS", 1, u"Apuração do ICMS", 4, {{87, u"Lançamentos do ICMS"}, {53, u"Operações do ICMS"}, {55, u"Totalizações do ICMS"}, {56, u"Obrigações do ICMS"}}},
    {u"TfrmMenuApuracaoIPI", 1, u"Apuração do IPI", 4, {{83, u"Lançamentos do IPI"}, {63, u"Operações do IPI"}, {58, u"Totalizações do IPI"}, {59, u"Obrigações do IPI"}}},
    {u"TfrmMenuConfigurarAplicativo", 1, u"", 6, {{-1, u"Modo de operação (Operador/Observador)"}, {-1, u"Ícones favoritos"}, {-1, u"Ícones descartados"}, {-1, u"Banco de dados"}, {70, u"Configurar impressora"}, {99, u"Configurar Proxy"}}},
    {u"TfrmMenuContribuintes", 1, u"Informações", 6, {{230, u"Novo contribuinte"}, {226, u"Contribuintes"}, {1, u"Dados cadastrais"}, {219, u"Responsáveis"}, {220, u"Contabilistas"}, {304, u"Inscrições Estaduais em outras UFs"}}},
    {u"TfrmMenuIdentificacao", 1, u"Informações", 4, {{19, u"Dados cadastrais"}, {223, u"Responsável"}, {224, u"Contabilista"}, {221, u"Inscrições Estaduais em outras UFs"}}},
    {u"TfrmMenuEsc_Resultados", 1, u"Ajustes da apuração do ISS", 2, {{207, u"Deduções"}, {-1, u"Outras obrigações"}}},
    {u"TfrmMenuEsc_Resultados", 3, u"Ajustes da apuração do ICMS", 6, {{-1, u"Outros créditos"}, {-1, u"Estornos de débito"}, {-1, u"Outros débitos"}, {-1, u"Estornos de crédito"}, {-1, u"Deduções"}, {-1, u"Outras obrigações"}}},
    {u"TfrmMenuEsc_Resultados", 4, u"Ajustes da apuração do IPI", 6, {{57, u"Estornos de débito"}, {-1, u"Outros créditos"}, {-1, u"Estornos de crédito"}, {-1, u"Ressarcimentos de crédito"}, {-1, u"Outros débitos"}, {-1, u"Outras obrigações"}}},
    {u"TfrmMenuExportar", 1, u"Exportação de dados", 3, {{125, u"Exportar TXT"}, {-1, u"Exportar XML"}, {-1, u"Exportar lote"}}},
    {u"TfrmMenuRegistrosControle", 1, u"Impressão de documentos", 1, {{215, u"Solicitação para impressão"}}},
    {u"TfrmMenuRegistrosControle", 2, u"Combustíveis", 1, {{214, u"Movimentação de combustíveis"}}},
    {u"TfrmMenuRegistrosControle", 3, u"Veículos", 1, {{202, u"Movimentação de veículos"}}},
    {u"TfrmMenuRegistrosControle", 4, u"Inventário", 2, {{103, u"Estoque analítico"}, {-1, u"Relação composto x componentes"}}},
    {u"TfrmMenuRegistrosControle", 5, u"Contratos", 1, {{64, u"Contratos"}}},
    {u"TfrmMenuObservacoes", 1, u"Observações", 1, {{23, u"Observações"}}},
    {u"TfrmRegistrosContabeis", 1, u"Registros contábeis", 3, {{105, u"Saldos das contas"}, {106, u"Lançamentos diários"}, {-1, u"Demonstrações"}}},
    {u"TfrmMenuInformacoesComplementares", 1, u"Informações complementares", 2, {{109, u"Valores a pagar/receber"}, {111, u"Cadastro de bens"}}},
    {u"TfrmMenuLivrosMapasApuracao", 1, u"Livros da apuração do ISS (LA-ISS)", 6, {{123, u"Termo de Apresentação"}, {-1, u"RST - Registro de Serviços Tomados"}, {-1, u"MR-ECF - Mapa-resumo de ECF"}, {-1, u"RSP - Registro de Serviços Prestados"}, {-1, u"MRO - Mapa-resumo de Operações"}, {-1, u"RO - Registro de Observações"}}},
    {u"TfrmMenuLivrosMapasApuracao", 2, u"Livros da apuração do ICMS (LA-ICMS)", 8, {{203, u"Termo de Apresentação"}, {114, u"RE       - Registro de Entradas"}, {119, u"MR-ECF   - Mapa-resumo de ECF"}, {116, u"RS       - Registro de Saídas"}, {120, u"MRO - Mapa-resumo de Operações"}, {112, u"RAICMS   - Registro da Apuração do ICMS"}, {113, u"RAIPI    - Registro da Apuração do IPI"}, {122, u"RO       - Registro de Observações"}}},
    {u"TfrmMenuLivrosMapasApuracao", 3, u"Livros e mapas de controle", 7, {{89, u"Termo de Apresentação"}, {117, u"LMC - Livro de Movimentação de Combustíveis"}, {118, u"RV - Registro de Veículos"}, {88, u"RIDF - Registro de Impressão de Documentos Fiscais"}, {115, u"RI - Registro de Inventário"}, {-1, u"RC - Registro de Contratos"}, {-1, u"RO - Registro de Observações"}}},
    {u"TfrmMenuLivrosMapasApuracao", 4, u"Registros das operações com ISS no Simples Nacional (SN-ISS) ", 6, {{-1, u"Termo de Apresentação"}, {-1, u"RST      - Registro de Serviços Tomados"}, {-1, u"MR-ECF   - Mapa-resumo de ECF"}, {-1, u"RSP      - Registro de Serviços Prestados"}, {-1, u"MRO      - Mapa-resumo de Operações"}, {-1, u"RO       - Registro de Observações"}}},
    {u"TfrmMenuLivrosMapasApuracao", 5, u"Livros contábeis", 5, {{-1, u"Termo de Apresentação"}, {-1, u"DI - Diário"}, {-1, u"RZ - Razão"}, {-1, u"CX - Caixa"}, {-1, u"DC - Demonstrações contábeis"}}},
    {u"TfrmMenuLivrosMapasApuracao", 7, u"Registros das operações com ICMS no Simples Nacional (SN-ICMS)", 7, {{-1, u"Termo de Apresentação"}, {-1, u"RE - Registro de Entradas"}, {-1, u"MR-ECF   - Mapa-resumo de ECF"}, {-1, u"MV - Mapa de Vendas"}, {-1, u"MRO - Mapa-resumo de Operações"}, {-1, u"MR - Mapa de Resultados"}, {-1, u"RO - Registro de Observações"}}},
    {u"TfrmMenuRelatorios", 1, u"", 3, {{-1, u"Relatórios de lançamentos"}, {-1, u"Relatórios de apuração ST"}, {-1, u"Relatórios diversos"}}},
    {u"TfrmMenuCriticas", 1, u"", 3, {{-1, u"Críticas da importação/validação"}, {-1, u"Exportar TXT"}, {-1, u"Exportar XML"}}},
    {u"TfrmMenuDocumentoDigital", 1, u"", 2, {{-1, u"Arquivos"}, {-1, u"Impressos"}}},
    {u"TfrmMenuExtratos", 1, u"", 2, {{-1, u"Montar extrato"}, {-1, u"Assinar extrato"}}},
    {u"TfrmMenuCopiasSeguranca", 1, u"Tipos de Cópias", 2, {{252, u"Criar cópia de segurança"}, {240, u"Restaurar cópia de segurança"}}},
    {u"TfrmMenuAtualizar", 1, u"", 3, {{-1, u"Atualizar perfil"}, {-1, u"Atualizar regras"}, {-1, u"Atualizar aplicativo"}}},
    {u"TfrmMenuCarregarArqTxt", 1, u"Carregar arquivo-texto", 1, {{235, u"DeSTDA"}}},
    {u"TfrmMenuAjustesApuracaoIPI", 1, u"Ajustes da apuração do IPI", 4, {{251, u"Créditos do IPI"}, {253, u"Débitos do IPI"}, {255, u"Saldos do IPI"}, {256, u"Obrigações do IPI"}}},
    {u"TfrmMenuAjustesApuracaoICMS", 1, u"Ajustes da apuração do ICMS", 5, {{257, u"Créditos do ICMS normal"}, {259, u"Débitos do ICMS normal"}, {261, u"Saldos do ICMS normal"}, {278, u"Saldos do ICMS-ST"}, {262, u"Obrigações do ICMS"}}},
    // The bookkeeping screens by document kind.
    {u"TfrmMenuEsc_Lancamentos_EA", 1, u"Mercadorias e serviços de empresas", 7, {{35, u"NFS - Nota de Serviços"}, {0, u"NFSe - Nota de Serviços Eletrônica"}, {34, u"NF   - Nota Fiscal (emissão própria)"}, {166, u"NF   - Nota Fiscal (emissão por terceiros)"}, {169, u"NFPR - Nota de Produtor"}, {170, u"NF-e - Nota Fiscal Eletrônica (emissão própria)"}, {171, u"NF-e - Nota Fiscal Eletrônica (emissão por terceiros)"}}},
    {u"TfrmMenuEsc_Lancamentos_EA", 2, u"Mercadorias de fornecimento contínuo", 5, {{29, u"NFAC - Nota/conta de Fornecimento d’Água"}, {31, u"NFGC - Nota/conta de Fornecimento de Gás"}, {30, u"NFEE - Nota/conta de Fornecimento de Energia"}, {227, u"NF - Nota Fiscal (operações de energia)"}, {233, u"NF-e - Nota Fiscal Eletrônica (operações de energia)"}}},
    {u"TfrmMenuEsc_Lancamentos_EA", 3, u"Serviços de comunicação", 2, {{32, u"NFSC - Nota Fiscal de Comunicação"}, {33, u"NFST - Nota Fiscal de Telecomunicação"}}},
    {u"TfrmMenuEsc_Lancamentos_EA", 4, u"Serviço de transporte de bens e pessoas", 1, {{28, u"NFTR - Nota de Serviço de Transporte"}}},
    {u"TfrmMenuEsc_Lancamentos_EA", 5, u"Serviços de transporte de cargas", 9, {{27, u"NFTF - Nota de Transporte Ferroviário"}, {174, u"CTAR - Conhecimento Aéreo"}, {175, u"CTAQ - Conhecimento Aquaviário (emissão própria)"}, {176, u"CTAQ - Conhecimento Aquaviário (emissão por terceiros)"}, {177, u"CTRC - Conhecimento Rodoviário (emissão própria)"}, {178, u"CTRC - Conhecimento Rodoviário (emissão por terceiros)"}, {179, u"CTFC - Conhecimento Ferroviário"}, {180, u"CTMC - Conhecimento Multimodal"}, {181, u"CT-e - Conhecimento Eletrônico"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 1, u"Mercadorias e serviços para empresas", 4, {{48, u"NFS  - Nota de Serviços"}, {52, u"IF     - Instituições Financeiras"}, {40, u"NF   - Nota Fiscal"}, {183, u"NF-e - Nota Fiscal Eletrônica"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 2, u"Mercadorias de fornecimento contínuo", 5, {{42, u"NFAC - Nota/conta de Fornecimento d’Água"}, {44, u"NFGC - Nota/conta de Fornecimento de Gás"}, {43, u"NFEE  - Nota/conta de Fornecimento de Energia"}, {229, u"NF     - Nota Fiscal (operações de energia)"}, {234, u"NF-e  - Nota Fiscal Eletrônica (operações de energia)"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 3, u"Mercadorias e serviços ao consumidor", 4, {{49, u"NFSS - Nota de Serviços Simplificada"}, {41, u"NFVC - Nota de Venda a Consumidor"}, {47, u"ECF  - Redução Z (CCF)"}, {97, u"Nota Fiscal de Venda a Consumidor, emitida por ECF (CVC)"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 4, u"Serviços de comunicação", 2, {{45, u"NFSC - Nota Fiscal de Comunicação"}, {46, u"NFST - Nota Fiscal de Telecomunicação"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 5, u"Transporte Bens e Pessoas", 1, {{-1, u"NF de Serviço de Transporte (NFTR)"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 6, u"Serviços de transporte de passageiros", 7, {{188, u"BPAQ - Bilhete Aquaviário"}, {189, u"BPF    - Bilhete Ferroviário"}, {190, u"BPR   - Bilhete Rodoviário"}, {187, u"ECF  - Redução Z (CBP)"}, {36, u"RMD  - Resumo de Movimento Diário"}, {191, u"BPNB - Bilhete/Nota de Bagagem"}, {192, u"MV    - Manifesto de Vôo"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 7, u"Serviços de transporte de cargas", 7, {{37, u"NFTF - Nota de Transporte Ferroviário"}, {193, u"CTAR - Conhecimento Aéreo"}, {194, u"CTAQ - Conhecimento Aquaviário"}, {195, u"CTRC - Conhecimento Rodoviário"}, {196, u"CTFC - Conhecimento Ferroviário"}, {197, u"CTMC - Conhecimento Multimodal"}, {198, u"CT-e - Conhecimento Eletrônico"}}},
    {u"TfrmMenuEsc_Lancamentos_SP", 8, u"Serviço de transporte de bens e pessoas", 1, {{38, u"NFTR - Nota de Serviço de Transporte"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 1, u"Informações do ISS", 5, {{79, u"Documentos registrados"}, {80, u"Cupons registrados"}, {81, u"Operações do ISS"}, {61, u"Totalizações do ISS"}, {85, u"Obrigações do ISS"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 2, u"Informações do ICMS", 9, {{65, u"Documentos registrados"}, {66, u"Cupons registrados"}, {67, u"Operações do ICMS"}, {68, u"Totalizações do ICMS"}, {72, u"Obrigações do ICMS"}, {74, u"Valor adicionado"}, {78, u"Aquisição de bens"}, {75, u"Controle do crédito acumulado"}, {77, u"Consumo continuado"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 3, u"Informações das demonstrações contábeis", 3, {{108, u"Demonstrações"}, {-1, u"Balanço"}, {-1, u"Resultado"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 4, u"Informações das operações interestaduais", 1, {{73, u"Operações interestaduais, por UF"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 5, u"Informações de incentivos fiscais", 6, {{267, u"Benefícios fiscais"}, {76, u"Lançamento da apuração incentivada"}, {199, u"Apuração incentivada"}, {82, u"GIAF - Caldrim indústria"}, {283, u"GIAF - Caldrim importação"}, {284, u"GIAF - Caldrim central de distribuição"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 6, u"Retificação de valor agregado do ICMS", 5, {{0, u"Documentos registrados"}, {0, u"Cupons registrados"}, {0, u"Operações do ICMS"}, {0, u"Totalizações do ICMS"}, {102, u"Valor adicionado"}}},
    {u"TfrmMenuEsc_InformacoesEconomicas", 7, u"Informações do Simples Nacional", 12, {{90, u"Documentos registrados"}, {91, u"Cupons registrados"}, {92, u"Operações do ISS"}, {-1, u"Operações do ICMS"}, {-1, u"Valores para o PGDAS"}, {-1, u"Movimentação financeira"}, {110, u"Valores a pagar/receber"}, {96, u"Totalizações do ISS"}, {85, u"Obrigações do ISS-RT"}, {99, u"Totalizações do ICMS"}, {71, u"Obrigações do ICMS-ST"}, {303, u"Diferencial de Alíquotas"}}},
    {u"TfrmMenuCarregarDocumentos", 1, u"Adicionar", 3, {{268, u"Prumo (emissão própria ou Prumo-extrato)"}, {285, u"NFe (emissão própria)"}, {235, u"CTe (emissão própria)"}}},
    {u"TfrmMenuCarregarDocumentos", 2, u"Exclusão seletiva de incentivo", 4, {{270, u"Itens entrada - NF"}, {271, u"Itens entrada - NFe"}, {272, u"Itens saída - NF"}, {273, u"Itens saída - NFe"}}},
    {u"TfrmMenuCarregarDocumentos", 3, u"Visualizar lista de documentos", 3, {{269, u"Consulta de documentos pendentes"}, {286, u"Excluir documentos pendentes"}, {302, u"Itens inconsistentes"}}},
    {u"TfrmMenuCarregarDocumentos", 4, u"Finalizar", 1, {{266, u"Gravar lançamentos"}}},
    {u"TfrmMenuCarregarDocumentos", 5, u"Reclassificação indicadores", 0, {}},
    {u"TfrmMenuCarregarDocumentos", 6, u"Reclassificação indicadores", 0, {}},
    {u"TfrmMenuCarregarDocumentosSemProd", 1, u"Adicionar", 3, {{268, u"Prumo (emissão própria ou Prumo-extrato)"}, {285, u"NFe (emissão própria)"}, {235, u"CTe (emissão própria)"}}},
    {u"TfrmMenuCarregarDocumentosSemProd", 2, u"Visualizar lista de documentos", 1, {{269, u"Consulta de documentos pendentes"}}},
    {u"TfrmMenuCarregarDocumentosSemProd", 3, u"Finalizar", 1, {{201, u"Gravar lançamentos"}}},
    {u"TMenuGIAF", 1, u"Adicionar", 4, {{268, u"Prumo"}, {266, u"NFe"}, {266, u"CTe"}, {266, u"Txt"}}},
    {u"TMenuGIAF", 2, u"Entrada de itens incentivados", 4, {{266, u"NF (emissão própria)"}, {266, u"NFe (emissão própria)"}, {266, u"NF (emissão terceiros)"}, {266, u"NFe (emissão terceiros)"}}},
    {u"TMenuGIAF", 3, u"Saídas de itens incentivados", 2, {{266, u"NF"}, {266, u"NFe"}}},
    {u"TMenuGIAF", 4, u"Reclassificar indicadores da Giaf", 2, {{264, u"Indicador de apuração"}, {264, u"Indicador especial CD"}}},
    {u"TMenuGIAF", 5, u"Visualizar pendências", 1, {{265, u"Consulta de documentos pendentes"}}},
    {u"TMenuGIAF", 8, u"Finalizar", 1, {{264, u"Gravar lançamentos"}}},
};

} // namespace tavir::menus
