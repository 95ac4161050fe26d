// The contents of the menu screens: title, and per list its group caption and items.
// Read only by menus.cpp.
#pragma once

namespace tavir::menus {

struct Item
{
    int codigo; // -1 for an item without a code
    const char16_t *caption;
};

struct Lista
{
    const char16_t *tela;
    int numero;
    const char16_t *grupo;
    int quantos;
    Item itens[8];
};

struct Tela
{
    const char16_t *classe;
    const char16_t *titulo;
};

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
};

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
};

} // namespace tavir::menus
