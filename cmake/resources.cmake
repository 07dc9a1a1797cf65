# Lays out the folder shipped beside the plug-in: the page under ui/, the host script under
# jsx/. Run with -DSOURCE=<the source tree's ui folder> -DDESTINATION=<Lumivane_Resources>.
file(REMOVE_RECURSE ${DESTINATION}/ui ${DESTINATION}/jsx)
file(COPY ${SOURCE}/ DESTINATION ${DESTINATION}/ui PATTERN jsx EXCLUDE)
file(COPY ${SOURCE}/jsx/ DESTINATION ${DESTINATION}/jsx)
