#pragma once

#include <array>

namespace tavir {

//! The taxpayer-profile and document-mode flags that fields carry and record types gather from
//! their fields: entries and exits under each profile, and entry and exit documents by form.
struct TMarcadoresPerfil
{
    //! Entries under ICMS integral, ICMS intermediate, Simples Nacional, ISS.
    bool Entrada_ICMS_P = false, Entrada_ICMS_M = false, Entrada_SN = false, Entrada_ISS = false;
    //! Exits under the same profiles.
    bool Saida_ICMS_P = false, Saida_ICMS_M = false, Saida_SN = false, Saida_ISS = false;
    //! Entry documents: first copy, typed, image, second copy, Ext.
    bool DocD_E_1Via = false, DocD_E_Digitado = false, DocD_E_Imagem = false, DocD_E_2Via = false,
         DocD_E_Ext = false;
    //! Exit documents: first copy, typed, image, second copy, Ext.
    bool DocD_S_1Via = false, DocD_S_Digitado = false, DocD_S_Imagem = false, DocD_S_2Via = false,
         DocD_S_Ext = false;

    //! The 18 flags in the order the layout file writes them.
    static constexpr std::array<bool TMarcadoresPerfil::*, 18> Perfis = {
        &TMarcadoresPerfil::Entrada_ICMS_P, &TMarcadoresPerfil::Entrada_ICMS_M, &TMarcadoresPerfil::Entrada_SN,
        &TMarcadoresPerfil::Entrada_ISS,    &TMarcadoresPerfil::Saida_ICMS_P,   &TMarcadoresPerfil::Saida_ICMS_M,
        &TMarcadoresPerfil::Saida_SN,       &TMarcadoresPerfil::Saida_ISS,      &TMarcadoresPerfil::DocD_E_1Via,
        &TMarcadoresPerfil::DocD_E_Digitado, &TMarcadoresPerfil::DocD_E_Imagem, &TMarcadoresPerfil::DocD_E_2Via,
        &TMarcadoresPerfil::DocD_E_Ext,     &TMarcadoresPerfil::DocD_S_1Via,    &TMarcadoresPerfil::DocD_S_Digitado,
        &TMarcadoresPerfil::DocD_S_Imagem,  &TMarcadoresPerfil::DocD_S_2Via,    &TMarcadoresPerfil::DocD_S_Ext,
    };
};

} // namespace tavir
