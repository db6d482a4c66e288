// The modes of the silicon rib that si_rib.cmd builds, found with the film
// mode matching solver: 30 slab modes per slice and polarisation, the
// matching line placed by the solver, the six highest modes.  Run it after
// si_rib.cmd: it works on the rib of the project "si_rib" that script made.
Ref& rib = app.findnode("si_rib/rib")
rib.evlist.svp.buff="V2 30 0 1"
rib.evlist.mlp.maxnmodes = 6
rib.evlist.update()
