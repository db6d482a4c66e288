// The modes of the silicon rib that si_rib.cmd builds, found with the film
// mode matching solver: 30 slab modes per slice and polarisation, the
// matching line placed by the solver, the six highest modes.  Run it after
// si_rib.cmd.
app.subnodes[1].subnodes[1].evlist.svp.buff="V2 30 0 1"
app.subnodes[1].subnodes[1].evlist.mlp.maxnmodes = 6
app.subnodes[1].subnodes[1].evlist.update()
