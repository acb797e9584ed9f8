"""Rewrites the quoted files of docs/formats.md: builds the worked example from the
"<!-- source: PATH -->" blocks with koral-tool forge and pack, fills every
"<!-- hex: FILE [OFFSET LENGTH] -->" block with xxd of that file, then runs the
game once with --save and fills every "<!-- written: FILE -->" block with the
text the engine wrote.
usage: scripts/update-docs-formats.py [PATH/TO/koral-tool]   (default build/koral-tool)"""
import re, subprocess, os, shutil, sys, tempfile
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
doc = os.path.join(root, 'docs/formats.md')
tool = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'build/koral-tool'))
s = open(doc).read()
tmp = tempfile.mkdtemp(prefix='koral-docs-')
src = os.path.join(tmp, 'src'); out = os.path.join(tmp, 'out')
for m in re.finditer(r'<!-- source: (\S+) -->\n```text\n(.*?)```', s, re.S):
    p = os.path.join(src, m.group(1)); os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, 'w').write(m.group(2))
subprocess.run([tool, 'forge', src, out], check=True, stdout=subprocess.DEVNULL)
subprocess.run([tool, 'pack', 'build', out, out + '/Data.bin'], check=True)
def fill(m):
    parts = m.group(1).split()
    args = ['xxd']
    if len(parts) == 3: args += ['-s', parts[1], '-l', parts[2]]
    args.append(os.path.join(out, parts[0]))
    hx = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return '<!-- hex: %s -->\n```text\n%s```' % (m.group(1), hx)
s = re.sub(r'<!-- hex: ([^>]*?) -->\n```text\n.*?```', fill, s, flags=re.S)
subprocess.run([tool, 'run', out, '--frames', '1', '--save'], check=True,
               stdout=subprocess.DEVNULL, env=dict(os.environ, SDL_VIDEODRIVER='dummy',
                                                   SDL_AUDIODRIVER='dummy'))
def written(m):
    text = open(os.path.join(out, m.group(1))).read()
    return '<!-- written: %s -->\n```%s\n%s```' % (m.group(1), m.group(2), text)
s = re.sub(r'<!-- written: (\S+) -->\n```(\w*)\n.*?```', written, s, flags=re.S)
open(doc, 'w').write(s)
shutil.rmtree(tmp, True)
