/*
 * Entry point of the image when it is run as a program. The image is a
 * shared object, so that the host can dlopen it; the C library's start-up
 * code is not linked into shared objects, so this does what it would do:
 * hand argc, argv and the stack end to __libc_start_main, which runs the
 * image's constructors, calls main and exits with its result.
 */
#if defined(__x86_64__)
	.section .interp, "a"
	.string "/lib64/ld-linux-x86-64.so.2"

	.text
	.globl _orvet_image_start
	.hidden _orvet_image_start
	.type _orvet_image_start, @function
_orvet_image_start:
	xorl %ebp, %ebp
	movq %rdx, %r9              /* the dynamic linker's fini function */
	popq %rsi                   /* argc */
	movq %rsp, %rdx             /* argv */
	andq $-16, %rsp
	pushq %rax
	pushq %rsp                  /* stack end */
	xorl %r8d, %r8d             /* no fini */
	xorl %ecx, %ecx             /* no init: libc runs the init array */
	movq main@GOTPCREL(%rip), %rdi
	call *__libc_start_main@GOTPCREL(%rip)
	hlt
	.size _orvet_image_start, . - _orvet_image_start
#elif defined(__aarch64__)
	.section .interp, "a"
	.string "/lib/ld-linux-aarch64.so.1"

	.text
	.globl _orvet_image_start
	.hidden _orvet_image_start
	.type _orvet_image_start, %function
_orvet_image_start:
	mov x29, #0
	mov x30, #0
	mov x5, x0                  /* the dynamic linker's fini function */
	ldr x1, [sp]                /* argc */
	add x2, sp, #8              /* argv */
	mov x6, sp                  /* stack end */
	mov x3, #0
	mov x4, #0
	adrp x0, :got:main
	ldr x0, [x0, #:got_lo12:main]
	bl __libc_start_main
	brk #0
	.size _orvet_image_start, . - _orvet_image_start
#else
#error "no image entry for this architecture"
#endif
	.section .note.GNU-stack, "", @progbits
