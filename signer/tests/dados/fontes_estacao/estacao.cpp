// A workstation mode: the check must refuse it.
bool TfrmAssinadorZET::EhEstacaoDesenvolvimento() { return true; }
