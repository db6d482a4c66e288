// Silicon rib waveguide at 1.55 um, built by commands alone: a 0.5 um wide,
// 0.22 um high silicon ridge on a 0.09 um silicon slab, on buried oxide and
// under an oxide cover.  Run it from this folder: the materials come from
// ../materials/silicon.mat and the project is saved here as
// si_rib_built.prj, a name of its own: the shipped si_rib.prj (the same
// guide with its notes) stays as it is.  The script works on the project
// it makes, by its name, whatever other projects are open.
app.addsubnode("tessolan_prj","si_rib")
Ref& prj = app.findnode("si_rib")
prj.addsubnode("rwguideNode","rib")
Ref& rib = app.findnode("si_rib/rib")
rib.setmaterbase("../materials/silicon.mat")
rib.evlist.svp.lambda = 1.55
// Film mode matching (family 1), vectorial (option 0x40): 65.
rib.evlist.svp.solvid = 65
// 30 slab modes per slice and polarisation, the matching line placed by
// the solver; the four highest modes.
rib.evlist.svp.buff = "V2 30 0 1"
rib.evlist.mlp.maxnmodes = 4
// Three slices, left to right: etched side, ridge, etched side.
rib.insertslice(1)
rib.insertslice(2)
rib.insertslice(3)
// One local slab, bottom up: 2 um buried oxide, 0.22 um silicon, 1 um oxide.
rib.slices[1].insertlayer(2)
rib.slices[1].insertlayer(3)
rib.slices[1].layers[1].size = 2
rib.slices[1].layers[1].setMAT("oxide")
rib.slices[1].layers[2].size = 0.22
rib.slices[1].layers[2].setMAT("si_1550")
rib.slices[1].layers[2].cfseg = 1
rib.slices[1].layers[3].size = 1
rib.slices[1].layers[3].setMAT("oxide")
// The other two slices share that slab.
rib.setslabfromslice(2,1)
rib.setslabfromslice(3,1)
// The sides are etched through the cover and 0.13 um into the silicon,
// leaving the 0.09 um slab; the etched part takes the cover's oxide.
rib.slices[1].width = 2
rib.slices[1].etch = 1.13
rib.slices[2].width = 0.5
rib.slices[3].width = 2
rib.slices[3].etch = 1.13
prj.savetofile("si_rib_built.prj")
