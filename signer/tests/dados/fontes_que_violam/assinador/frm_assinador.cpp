// A program that would accept any hierarchy: the check must refuse it.
void configura(THierarquiasAceitas &h)
{
    h = {THierarquias::haQualquerHierarquia};
}
