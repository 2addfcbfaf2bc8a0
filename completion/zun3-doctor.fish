# fish completion for zun3-doctor. The doctor takes no operands, so no file
# names are offered; the values of --base-url and --timeout are a URL and a
# number of seconds, for which there is nothing to offer.
complete -c zun3-doctor -f
complete -c zun3-doctor -s h -l help -d 'Print a short help and exit'
complete -c zun3-doctor -l base-url -x -d 'Where the daemon listens (http:// or https:// URL)'
complete -c zun3-doctor -l timeout -x -d 'Seconds allowed for each wait for data'
complete -c zun3-doctor -l json -d 'Write the report as JSON instead of text'
