// The project of the derivative tests: two lateral slab guides (core "w"
// and "wb" wide, index "n1", cladding 1.45, metal walls 12 um apart, solved
// by the 1-D effective-index solver at 1.55 um) and the project variables
// they use.
#ifndef TESTS_TESSOLAN_DEVICES_DERIVSLAB_PROJECT_H
#define TESTS_TESSOLAN_DEVICES_DERIVSLAB_PROJECT_H

#include <string>

// variables: the lines of the variables node ("    w = 1\n" ...); maxModes:
// the modes each guide's list keeps.
inline std::string DerivSlabProject(const std::string& name, const std::string& variables, int maxModes)
{
    auto guide = [maxModes](const std::string& node, const std::string& w) {
        return "  begin <rwguideNode(1.0)> \"" + node +
               "\"\n"
               "    begin <rwg_wguide(2.0)>\n"
               "      \"\" -1000\n"
               "      METALWALL 0\n"
               "      METALWALL 0\n"
               "      METALWALL 0\n"
               "      METALWALL 0\n"
               "      \"(12-" +
               w + ")/2\" 0 1\n      \"" + w + "\" 0 2\n      \"(12-" + w +
               ")/2\" 0 1\n"
               "      ENDSLICELIST\n"
               "      begin <slabwg(3.3)>\n"
               "        1.0 1.45 0 0\n"
               "      end\n"
               "      begin <slabwg(3.3)>\n"
               "        1.0 \"n1\" 0 0\n"
               "      end\n"
               "    end\n"
               "    begin <zidod_parms(1.3)>\n"
               "      1 0 0 0 // autoRun <unused> minTEfrac maxTEfrac\n"
               "      N(1e+50) N(-1e+50)  // evstart evend\n"
               "      " +
               std::to_string(maxModes) +
               " 0 120 20  // maxNmodes zidodOpt nx ny\n"
               "      1.55 0 REFFIDX 0 0 V3 1 300 300 15 25 0 5 5   // lambda hCurv solverID Hsymmetries Vsymmetries "
               "solverParms\n"
               "    end\n"
               "  end\n";
    };
    return "begin <tessolan_prj(1.0)> \"" + name + "\"\n  begin <zrVariablesNode(1.0)> \"vars\"\n" + variables +
           "  end\n" + guide("guide", "w") + guide("guideB", "wb") + "end\n";
}

#endif
