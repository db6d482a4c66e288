// Silicon rib waveguide at 1.55 um, built by commands alone: a 0.5 um wide,
// 0.22 um high silicon ridge on a 0.09 um silicon slab, on buried oxide and
// under an oxide cover.  Run it from this folder: the materials come from
// ../materials/silicon.mat and the project is saved here as
// si_rib_built.prj, a name of its own: the shipped si_rib.prj (the same
// guide with its notes) stays as it is.
app.addsubnode("tessolan_prj","si_rib")
app.subnodes[1].addsubnode("rwguideNode","rib")
app.subnodes[1].subnodes[1].setmaterbase("../materials/silicon.mat")
app.subnodes[1].subnodes[1].evlist.svp.lambda = 1.55
// Film mode matching (family 1), vectorial (option 0x40): 65.
app.subnodes[1].subnodes[1].evlist.svp.solvid = 65
// 30 slab modes per slice and polarisation, the matching line placed by
// the solver; the four highest modes.
app.subnodes[1].subnodes[1].evlist.svp.buff = "V2 30 0 1"
app.subnodes[1].subnodes[1].evlist.mlp.maxnmodes = 4
// Three slices, left to right: etched side, ridge, etched side.
app.subnodes[1].subnodes[1].insertslice(1)
app.subnodes[1].subnodes[1].insertslice(2)
app.subnodes[1].subnodes[1].insertslice(3)
// One local slab, bottom up: 2 um buried oxide, 0.22 um silicon, 1 um oxide.
app.subnodes[1].subnodes[1].slices[1].insertlayer(2)
app.subnodes[1].subnodes[1].slices[1].insertlayer(3)
app.subnodes[1].subnodes[1].slices[1].layers[1].size = 2
app.subnodes[1].subnodes[1].slices[1].layers[1].setMAT("oxide")
app.subnodes[1].subnodes[1].slices[1].layers[2].size = 0.22
app.subnodes[1].subnodes[1].slices[1].layers[2].setMAT("si_1550")
app.subnodes[1].subnodes[1].slices[1].layers[2].cfseg = 1
app.subnodes[1].subnodes[1].slices[1].layers[3].size = 1
app.subnodes[1].subnodes[1].slices[1].layers[3].setMAT("oxide")
// The other two slices share that slab.
app.subnodes[1].subnodes[1].setslabfromslice(2,1)
app.subnodes[1].subnodes[1].setslabfromslice(3,1)
// The sides are etched through the cover and 0.13 um into the silicon,
// leaving the 0.09 um slab; the etched part takes the cover's oxide.
app.subnodes[1].subnodes[1].slices[1].width = 2
app.subnodes[1].subnodes[1].slices[1].etch = 1.13
app.subnodes[1].subnodes[1].slices[2].width = 0.5
app.subnodes[1].subnodes[1].slices[3].width = 2
app.subnodes[1].subnodes[1].slices[3].etch = 1.13
app.subnodes[1].savetofile("si_rib_built.prj")
